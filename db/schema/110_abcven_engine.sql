-- ABC analysis working tables: the items before ranking and the ranked result (rank = id).
-- The analysis also creates them when missing and empties both before every run.

CREATE TABLE IF NOT EXISTS `abc_vrem` (
  `name` VARCHAR(250) NOT NULL,
  `torg` VARCHAR(250) NOT NULL,
  `formVip` VARCHAR(250) NOT NULL,
  `summa` DECIMAL(22,4) NOT NULL,
  `ven` VARCHAR(1) NULL,
  `abc` VARCHAR(1) NULL,
  `Depatment` VARCHAR(250) NULL,
  `otkuda` VARCHAR(250) NULL
) ENGINE=MyISAM DEFAULT CHARSET=cp1251;

CREATE TABLE IF NOT EXISTS `abc_vrem2` (
  `id` int(11) NOT NULL AUTO_INCREMENT,
  `name` varchar(250) NOT NULL,
  `torg` VARCHAR(250) NOT NULL,
  `formVip` VARCHAR(250) NOT NULL,
  `summa` decimal(22,4) NOT NULL,
  `ven` varchar(1) DEFAULT NULL,
  `abc` varchar(1) DEFAULT NULL,
  `Depatment` VARCHAR(250) NULL,
  `otkuda` VARCHAR(250) NULL,
  PRIMARY KEY (`id`)
) ENGINE=MyISAM AUTO_INCREMENT=1 DEFAULT CHARSET=cp1251;
