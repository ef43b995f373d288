-- The settings database (Clock02.db): configuration triples, the serial
-- reader directory and the network reader directory. Statements are separated
-- by a line holding only ";".

CREATE TABLE IF NOT EXISTS "Registry" (
    "RegKey"   VARCHAR(50)  NOT NULL,
    "RegField" VARCHAR(50)  NOT NULL,
    "RegValue" VARCHAR(255),
    UNIQUE ("RegKey", "RegField")
)
;
-- Field order is part of the format: other code reads ID at position 0 and
-- Address at position 1.
CREATE TABLE IF NOT EXISTS "Reader" (
    "ID"      VARCHAR(50) NOT NULL PRIMARY KEY CHECK (length("ID") BETWEEN 1 AND 50),
    "Address" SMALLINT CHECK ("Address" BETWEEN -32768 AND 32767)
)
;
CREATE TABLE IF NOT EXISTS "Internet Reader" (
    "Name"       VARCHAR(50) NOT NULL CHECK (length("Name") BETWEEN 1 AND 50),
    "IP Address" VARCHAR(50) UNIQUE CHECK (length("IP Address") <= 50),
    "User"       VARCHAR(50) CHECK (length("User") <= 50),
    "password"   VARCHAR(50) CHECK (length("password") <= 50)
)
