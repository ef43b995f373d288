-- The time-and-attendance companion database (Pelto), SQLite.
-- "TheDay" is the reader's day number, 1 Monday to 7 Sunday: it goes to the reader as it stands.
-- Dates are ISO texts (YYYY-MM-DD), times of day "HH:MM:SS", yes/no 0 or 1.
CREATE TABLE "Employee" (
  "ID" TEXT NOT NULL PRIMARY KEY,
  "FirstName" TEXT,
  "LastName" TEXT,
  "ScheduleNo" TEXT,
  "DepartmentNo" TEXT,
  "Status" INTEGER NOT NULL DEFAULT 1
);
CREATE TABLE "Schedule" (
  "ScheduleNo" TEXT NOT NULL PRIMARY KEY,
  "Description" TEXT
);
CREATE TABLE "Schedule Days" (
  "ScheduleNo" TEXT NOT NULL,
  "TheDay" INTEGER NOT NULL,
  "StartTime" TEXT,
  "EndTime" TEXT,
  PRIMARY KEY ("ScheduleNo", "TheDay")
);
CREATE TABLE "Department" (
  "DepartmentNo" TEXT NOT NULL PRIMARY KEY,
  "Description" TEXT
);
CREATE TABLE "Time Attendance" (
  "RecordNo" INTEGER PRIMARY KEY AUTOINCREMENT,
  "EmpID" TEXT NOT NULL,
  "TDate" TEXT NOT NULL,
  "Week" INTEGER NOT NULL,
  "ClockIn" TEXT NOT NULL,
  "DateOut" TEXT,
  "ClockOut" TEXT,
  "TotalHrs" INTEGER NOT NULL DEFAULT 0,
  "TotalMin" INTEGER NOT NULL DEFAULT 0,
  "Recalculate" INTEGER NOT NULL DEFAULT 0
);
-- A shift is stored once: one record per date, person and clock-in. Date
-- first: a day's new records land together at the end of the index, so an
-- import costs the same however many years the table holds.
CREATE UNIQUE INDEX "Time Attendance by date" ON "Time Attendance" ("TDate", "EmpID", "ClockIn");
CREATE INDEX "Time Attendance to recalculate" ON "Time Attendance" ("Recalculate");
CREATE TABLE "Hours Worked" (
  "EmpID" TEXT NOT NULL,
  "TDate" TEXT NOT NULL,
  "Week" INTEGER NOT NULL,
  "Straight Hrs" REAL NOT NULL DEFAULT 0,
  "OT Hrs" REAL NOT NULL DEFAULT 0,
  "DT Hrs" REAL NOT NULL DEFAULT 0
);
-- One row per work day, person and week; date first as above.
CREATE UNIQUE INDEX "Hours Worked by date" ON "Hours Worked" ("TDate", "EmpID", "Week");
