-- Consultation records under order No. 494. The case table `main494` and its statistics rows
-- `ready494` are created with the schema upgrade's tables (090_upgrade_targets.sql), since the
-- upgrade checks their newer columns at every start; the Form 71 classifier lives here.

-- The lines of section III of Form 71 ("№ строки" and the printed code range).
CREATE TABLE IF NOT EXISTS `mkb_short494` (
  `numb` INT NOT NULL PRIMARY KEY,
  `mkb_all` VARCHAR(150) NULL
) ENGINE=MyISAM DEFAULT CHARSET=cp1251;

-- The three-character ICD-10 categories of each line; a category belongs to one line at most.
CREATE TABLE IF NOT EXISTS `mkb_494` (
  `numb` INT NULL,
  `mkb494` VARCHAR(3) NOT NULL,
  `text_` TEXT NULL,
  UNIQUE KEY `mkb494` (`mkb494`),
  KEY `numb` (`numb`)
) ENGINE=MyISAM DEFAULT CHARSET=cp1251;
