-- A small Slovenian company. The users' password is "demo" (PBKDF2-HMAC-SHA256, 10000 rounds).
INSERT INTO dv_meta (name, value) VALUES ('schema_version', '1'), ('organisation', 'Sorvel d.o.o.'),
    ('sql_server_name', 'localhost'), ('sql_database_name', 'SorvelDemo'), ('supported_languages', 'SVN;USA');
INSERT INTO dv_user (id, user_name, full_name, language, password_salt, password_hash) VALUES
    (1, 'demo', 'Demo Uporabnik', 'SVN', '9afc582912ee00be17a9617a1efe7f66', 'cb35b20d9fd103e1e82f60cb745342f67a2dd11f570c1237d5e9b85e8b273d76'),
    (2, 'ana', 'Ana Novak', 'SVN', '6b510d37e0b976206b62267866137e82', '91a00e2e57155e05f04cb9cc06928fced4068c15fa592043da1d25be9706467e'),
    (3, 'john', 'John Smith', 'USA', 'd237e840adae19423d2eff947ea6f0d7', '7699b11b326beae6cb837466e573ed97b140b954764b74b18edfb488acef3a24');
UPDATE dv_user SET initials = 'DU', email = 'demo@sorvel.si', phone = '+386 1 234 56 78', is_admin = 1 WHERE id = 1;
UPDATE dv_user SET initials = 'AN', email = 'ana.novak@sorvel.si', phone = '+386 41 123 456' WHERE id = 2;
UPDATE dv_user SET initials = 'JS', email = 'john.smith@sorvel.si' WHERE id = 3;
INSERT INTO dv_user_variable (user_id, name, value) VALUES
    (1, '§CEMPL§', '1'), (1, '§CLIENT_LOOK_TYPE§', '1'), (1, '§CLIENT_EXIT_CONFIRMATION§', '1'),
    (1, '§TREEVIEW_LOOK_TYPE§', '2'),
    (2, '§CEMPL§', '2'), (2, '§CLIENT_LOOK_TYPE§', '1'), (2, '§CLIENT_EXIT_CONFIRMATION§', '0'),
    (3, '§CEMPL§', '3'), (3, '§CLIENT_LOOK_TYPE§', '0');
INSERT INTO partner (id, code, name, tax_number, street, post_code, city, iban) VALUES
    (1, 'P001', 'Kovinarstvo Kranj d.o.o.', 'SI12345679', 'Ljubljanska cesta 12', '4000', 'Kranj', 'SI56 0510 0801 2345 678'),
    (2, 'P002', 'Mlinarstvo Žalec s.p.', 'SI23456781', 'Savinjska 4', '3310', 'Žalec', 'SI56 0201 0001 2345 678'),
    (3, 'P003', 'Trgovina Čebelica d.d.', 'SI34567892', 'Prešernova 21', '1000', 'Ljubljana', 'SI56 2900 0000 1234 567');
INSERT INTO item (id, code, name, unit, price, vat_rate) VALUES
    (1, 'A100', 'Vijak M8', 'kos', 0.12, 22),
    (2, 'A200', 'Moka tip 500', 'kg', 0.95, 9.5),
    (3, 'S001', 'Svetovanje', 'ura', 45.00, 22);
INSERT INTO invoice (id, number, partner_id, issued, due, reference) VALUES
    (1, '2024-0001', 1, '20240115', '20240214', 'SI00 2024-0001'),
    (2, '2024-0002', 3, '20240203', '20240304', 'SI00 2024-0002');
INSERT INTO invoice_line (id, invoice_id, item_id, quantity, price) VALUES
    (1, 1, 1, 500, 0.12), (2, 1, 3, 2, 45.00), (3, 2, 2, 120, 0.95);
