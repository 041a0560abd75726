-- The right to translate the metadata's texts (request 139): administrators have it, other users when
-- granted. John translates the demo into English.
ALTER TABLE dv_user ADD COLUMN can_translate INTEGER NOT NULL DEFAULT 0;
UPDATE dv_user SET can_translate = 1 WHERE id = 3;
