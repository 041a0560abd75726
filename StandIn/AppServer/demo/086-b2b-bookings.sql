-- The answers of the central bank's B2B service that the client books (request 164): the package's id,
-- its report group and its content as the client sent it (packed Base64).
CREATE TABLE IF NOT EXISTS dv_b2b_booking (
    id INTEGER PRIMARY KEY,
    package_id TEXT NOT NULL,
    report_group TEXT NOT NULL,
    content TEXT NOT NULL,
    program_module INTEGER
);
