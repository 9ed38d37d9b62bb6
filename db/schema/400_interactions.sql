-- Interaction checker: the interaction table and the cytochrome P450 data (both delivered,
-- names and texts ENCODE()d with data key 1), and the checker's two working tables.

-- CHECKSUM=1 keeps a live checksum, so the checker notices a changed table without reading it
-- (the same for the other reference tables read into memory: p450_1, mkb_list, tcfs, rznls).
CREATE TABLE `vzaumod2` (
  `id` INT NOT NULL AUTO_INCREMENT PRIMARY KEY,
  `mnn1` VARBINARY(512) NULL,
  `mnn2` VARBINARY(512) NULL,
  `effect` BLOB NULL,
  `pole4` VARBINARY(512) NULL
) ENGINE=MyISAM DEFAULT CHARSET=cp1251 CHECKSUM=1;

CREATE TABLE `p450_1` (
  `id` INT NOT NULL AUTO_INCREMENT PRIMARY KEY,
  `LS` VARBINARY(255) NULL,
  `metabol` VARCHAR(255) NULL,
  `inhibitor` VARCHAR(255) NULL,
  `inductor` VARCHAR(255) NULL,
  `inf` CHAR(1) NULL DEFAULT '0',
  `inf_text` TEXT NULL
) ENGINE=MyISAM DEFAULT CHARSET=cp1251 CHECKSUM=1;

CREATE TABLE `p450_v` (
  `id` INT NOT NULL AUTO_INCREMENT PRIMARY KEY,
  `LS` VARCHAR(255) NULL,
  `metabol` VARCHAR(255) NULL,
  `inhibitor` VARCHAR(255) NULL,
  `inductor` VARCHAR(255) NULL,
  `koment` TEXT NULL,
  `koment1_0` CHAR(1) NULL DEFAULT '0'
) ENGINE=MyISAM DEFAULT CHARSET=cp1251;

CREATE TABLE `vrem` (
  `id` INT NOT NULL AUTO_INCREMENT PRIMARY KEY,
  `name` VARCHAR(512) NULL
) ENGINE=MyISAM DEFAULT CHARSET=cp1251;
