-- The user's own working data: consumption lines and their dictionaries, consultation records.
INSERT INTO `arhiv` (`name`) VALUES
('abc_ven'), ('abc_import'), ('abc_dep'), ('abc_finans'), ('main494'), ('ready494');
