-- The access-control companion database (Gardo), SQLite.
-- "TheDay" is the reader's day number, 1 Monday to 7 Sunday: it goes to the reader as it stands.
-- Dates are ISO texts (YYYY-MM-DD), times of day "HH:MM:SS", yes/no 0 or 1.
-- "Hours Worked" holds the members' hours (its EmpID is the member's ID).
CREATE TABLE "Members" (
  "MemID" TEXT NOT NULL PRIMARY KEY,
  "FirstName" TEXT,
  "LastName" TEXT,
  "Status" INTEGER NOT NULL DEFAULT 1
);
CREATE TABLE "Groups" (
  "GroupNo" TEXT NOT NULL PRIMARY KEY,
  "GroupName" TEXT,
  "ScheduleNo" TEXT
);
CREATE TABLE "MembGroup" (
  "MemID" TEXT NOT NULL,
  "GroupNo" TEXT NOT NULL,
  PRIMARY KEY ("MemID", "GroupNo")
);
CREATE INDEX "MembGroup by group" ON "MembGroup" ("GroupNo");
CREATE TABLE "Schedule" (
  "ScheduleNo" TEXT NOT NULL,
  "TheDay" INTEGER NOT NULL,
  "StartTime" TEXT,
  "EndTime" TEXT,
  PRIMARY KEY ("ScheduleNo", "TheDay")
);
CREATE TABLE "Time Attendance" (
  "RecordNo" INTEGER PRIMARY KEY AUTOINCREMENT,
  "MemID" TEXT NOT NULL,
  "TDate" TEXT NOT NULL,
  "Week" INTEGER NOT NULL,
  "ClockIn" TEXT NOT NULL,
  "ClockOut" TEXT
);
-- A shift is stored once: one record per date, person and clock-in. Date
-- first: a day's new records land together at the end of the index, so an
-- import costs the same however many years the table holds.
CREATE UNIQUE INDEX "Time Attendance by date" ON "Time Attendance" ("TDate", "MemID", "ClockIn");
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
