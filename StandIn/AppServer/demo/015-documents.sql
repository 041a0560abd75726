-- The offline documents the server keeps per user (request 138 keeps the user's folder in step with them),
-- the documents of the batch print (request 167 answers each with a type-47 package), and the refusals a
-- client reported.
CREATE TABLE dv_offline_document (
    id INTEGER PRIMARY KEY,
    user_id INTEGER NOT NULL,
    path TEXT NOT NULL,
    version TEXT NOT NULL,
    content TEXT NOT NULL, -- Base64
    withdrawn INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE dv_offline_refusal (user_id INTEGER NOT NULL, text TEXT NOT NULL);
CREATE TABLE dv_print_document (
    id INTEGER PRIMARY KEY,
    package TEXT NOT NULL, -- a ZIP archive as Base64
    closing_text TEXT NOT NULL
);
INSERT INTO dv_offline_document (id, user_id, path, version, content) VALUES
    (1, 1, 'Pogodbe/Pogodba Kovinar.txt', '1', 'UG9nb2RiYSBzIEtvdmluYXIgZC5vLm8uCg=='),
    (2, 1, 'Pogodbe/Aneks 1.txt', '1', 'QW5la3MgayBwb2dvZGJpLgo='),
    (3, 1, 'Navodila.txt', '2', 'TmF2b2RpbGEgemEgZGVsbyB6IGRva3VtZW50aS4K');
INSERT INTO dv_print_document (id, package, closing_text) VALUES
    (501, 'UEsDBBQAAAAIAKCaj13sbkZLLQEAAEgCAAANAAAAcmFjdW4tNTAxLnBkZm1ST0/CMBS/91O8C4ketO3WTkgIBxRiokYCuxEPhT1wBFfTdgb99LbrhCWzaZr19++9thssHuY3/FYQDgz05kDGY6D59ycCvVdOHfUe6ELt0ULiBUuYTAhWRRAmPUPU0aeysLBOg/zNp+i6csA7xvRfY1gNemmsQ1+wKNVUn2DNPCBHEoYiafIq52UWRNQt0erabH3hkDf3bPzgINuG4/yrLjrVn7Hau3cQLPDWGVQfZJo3Zj6EfBeYu4xBXsDVUm3rCiTj15AfYJaHvNbSJsveuZpu6KreuGYbQA50qixG5hGPX+jKrer0dzK4Iwwyws4DMilTCTu4YCOITHXB5LCHcS57WCJ4D0vTDuaMKo9ommOsyh+EzF+y1uEN2x/AOmVc06dgnAwGs9c5+QVQSwECFAMUAAAACACgmo9d7G5GSy0BAABIAgAADQAAAAAAAAAAAAAAgAEAAAAAcmFjdW4tNTAxLnBkZlBLBQYAAAAAAQABADsAAABYAQAAAAA=', 'Račun 501 natisnjen.'),
    (502, 'UEsDBBQAAAAIAKCaj10gHhbmLQEAAEgCAAANAAAAcmFjdW4tNTAyLnBkZm1ST0/CMBS/91O8C4ketO3WTkgIBxRiokYCuxEPhT1wBFfTdgb99LbrhCWzaZr19++9thssHuY3/FYQDgz05kDGY6D59ycCvVdOHfUe6ELt0ULiBUuYTAhWRRAmPUPU0aeysLBOg/zNp+i6csA7xvRfY1gNemmsQ1+wKNVUn2DNPCBHEoYiafIq52UWRNQt0erabH3hkDf3bPzgINuG4/yrLjrVn7Hau3cQLPDWGVQfZJo3Zj6EfBeYu4xBXsDVUm3rCiRLriE/wCwPea2lTZa9czXd0FW9cc02gBzoVFmMzCMev9CVW9Xp72RwRxhkhJ0HZFKmEnZwwUYQmeqCyWEP41z2sETwHpamHcwZVR7RNMdYlT8Imb9krcMbtj+Adcq4pk/BOBkMZq9z8gtQSwECFAMUAAAACACgmo9dIB4W5i0BAABIAgAADQAAAAAAAAAAAAAAgAEAAAAAcmFjdW4tNTAyLnBkZlBLBQYAAAAAAQABADsAAABYAQAAAAA=', 'Račun 502 natisnjen.'),
    (503, 'UEsDBBQAAAAIAKCaj11kztmCLQEAAEgCAAANAAAAcmFjdW4tNTAzLnBkZm1ST0/CMBS/91O8C4ketO3WTkgIBxRiokYCuxEPhT1wBFfTdgb99LbrhCWzaZr19++9thssHuY3/FYQDgz05kDGY6D59ycCvVdOHfUe6ELt0ULiBUuYTAhWRRAmPUPU0aeysLBOg/zNp+i6csA7xvRfY1gNemmsQ1+wKNVUn2DNPCBHEoYiafIq52UWRNQt0erabH3hkDf3bPzgINuG4/yrLjrVn7Hau3cQLPDWGVQfZJo3Zj6EfBeYu4xBXsDVUm3rCiRLryE/wCwPea2lTZa9czXd0FW9cc02gBzoVFmMzCMev9CVW9Xp72RwRxhkhJ0HZFKmEnZwwUYQmeqCyWEP41z2sETwHpamHcwZVR7RNMdYlT8Imb9krcMbtj+Adcq4pk/BOBkMZq9z8gtQSwECFAMUAAAACACgmo9dZM7Zgi0BAABIAgAADQAAAAAAAAAAAAAAgAEAAAAAcmFjdW4tNTAzLnBkZlBLBQYAAAAAAQABADsAAABYAQAAAAA=', 'Račun 503 natisnjen.');
