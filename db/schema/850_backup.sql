-- The backup: which tables of the database go into the user's backup archive. Read only by the
-- program; received scripts add or remove rows.
CREATE TABLE IF NOT EXISTS `arhiv` (
  `name` VARCHAR(64) NOT NULL
) ENGINE=MyISAM DEFAULT CHARSET=cp1251;
