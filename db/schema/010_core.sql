-- Key–value tables, news and version notes, developers' messages, help topics.

CREATE TABLE `inf` (
  `id` INT NOT NULL AUTO_INCREMENT PRIMARY KEY,
  `name` VARCHAR(64) NOT NULL,
  `znachenie` MEDIUMTEXT NULL,
  `date_` DATETIME NULL,
  UNIQUE KEY `name` (`name`)
) ENGINE=MyISAM DEFAULT CHARSET=cp1251;

CREATE TABLE `status` (
  `param` VARCHAR(64) NOT NULL PRIMARY KEY,
  `znachenie` TEXT NULL
) ENGINE=MyISAM DEFAULT CHARSET=cp1251;

CREATE TABLE `properties` (
  `name` VARCHAR(64) NOT NULL PRIMARY KEY,
  `param` VARCHAR(255) NULL
) ENGINE=MyISAM DEFAULT CHARSET=cp1251;

CREATE TABLE `info` (
  `id` INT NOT NULL AUTO_INCREMENT PRIMARY KEY,
  `date_` DATE NULL,
  `text_` TEXT NULL,
  `ver` VARCHAR(12) NULL
) ENGINE=MyISAM DEFAULT CHARSET=cp1251;

CREATE TABLE `spec_information` (
  `id` INT NOT NULL AUTO_INCREMENT PRIMARY KEY,
  `Guid` VARCHAR(38) NULL,
  `date_` VARCHAR(30) NULL,
  `text_` TEXT NULL,
  `active` CHAR(1) NULL DEFAULT '1',
  KEY `Guid` (`Guid`)
) ENGINE=MyISAM DEFAULT CHARSET=cp1251;

CREATE TABLE `readme` (
  `id` INT NOT NULL PRIMARY KEY,
  `text_` MEDIUMTEXT NULL,
  `wigth` INT NULL,
  `height` INT NULL
) ENGINE=MyISAM DEFAULT CHARSET=cp1251;

INSERT INTO `status` (`param`, `znachenie`) VALUES ('ver', '');

INSERT INTO `properties` (`name`, `param`) VALUES
  ('proxy_on', '0'),
  ('proxy_server', ''),
  ('proxy_port', '8080');
