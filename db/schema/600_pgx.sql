-- Pharmacogenetics: the test catalogue (delivered, read only), the inputs of each test with the
-- items of their choice lists, and the saved conclusions.
-- Table names are written in one spelling, lower case, by every statement of the program, so the
-- server's lower_case_table_names setting does not matter.

CREATE TABLE `phg_intro` (
  `id` INT NOT NULL PRIMARY KEY,
  `PhG_name` VARCHAR(255) NOT NULL,
  `razd` VARCHAR(16) NOT NULL,
  `on_off` INT NOT NULL DEFAULT 1,
  `Pokazanie` MEDIUMTEXT NULL,
  `Vozmojnosti` MEDIUMTEXT NULL,
  `Polimorph` MEDIUMTEXT NULL,
  `formula` MEDIUMTEXT NULL,
  UNIQUE KEY `PhG_name` (`PhG_name`)
) ENGINE=MyISAM DEFAULT CHARSET=cp1251;

CREATE TABLE `phg_pokazatel` (
  `id` INT NOT NULL PRIMARY KEY,
  `PhG_name_ID` INT NOT NULL,
  `name_pokazatel` VARCHAR(250) NOT NULL,
  `poradok` INT NOT NULL,
  `vid` VARCHAR(14) NOT NULL,
  KEY `PhG_name_ID` (`PhG_name_ID`)
) ENGINE=MyISAM DEFAULT CHARSET=cp1251;

CREATE TABLE `phg_set` (
  `id` INT NOT NULL AUTO_INCREMENT PRIMARY KEY,
  `name_Phg_pokazatel_id` INT NOT NULL,
  `set_` VARCHAR(255) NOT NULL,
  KEY `name_Phg_pokazatel_id` (`name_Phg_pokazatel_id`)
) ENGINE=MyISAM DEFAULT CHARSET=cp1251;

CREATE TABLE `phg_patient` (
  `id` INT NOT NULL AUTO_INCREMENT PRIMARY KEY,
  `fio_patient` VARCHAR(250) NULL,
  `dannie_patient` MEDIUMTEXT NULL,
  `fio_vrach` VARCHAR(250) NULL,
  `date_vzjatia_analiz` DATE NULL,
  `dannie_analiza` MEDIUMTEXT NULL,
  `zakluchenie` MEDIUMTEXT NULL,
  `ispolnitel` VARCHAR(250) NULL,
  `activ` CHAR(1) NOT NULL DEFAULT '1',
  `razdel` VARCHAR(255) NULL,
  `name_test` VARCHAR(255) NULL,
  KEY `fio_patient` (`fio_patient`),
  KEY `date_vzjatia_analiz` (`date_vzjatia_analiz`)
) ENGINE=MyISAM DEFAULT CHARSET=cp1251;
