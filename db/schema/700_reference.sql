-- Drug reference: the monographs `tcfs` and the register of trade names `rznls`.
-- Every text column is stored ENCODE()d with data key 1 and read through DECODE(), so the
-- columns are binary types. `tcfs` rows also come from the administrator panel.

CREATE TABLE IF NOT EXISTS `tcfs` (
  `id` INT NOT NULL AUTO_INCREMENT PRIMARY KEY,
  `mnn` VARBINARY(512) NULL,
  `fvip` BLOB NULL,
  `chim` BLOB NULL,
  `FD` BLOB NULL,
  `FK` BLOB NULL,
  `Pok` BLOB NULL,
  `PPok` BLOB NULL,
  `Dose` BLOB NULL,
  `NPR` BLOB NULL,
  `add` BLOB NULL,
  `vzaim` BLOB NULL,
  `jpg` MEDIUMBLOB NULL,
  `DrugBank` VARBINARY(64) NULL,
  `ATX` VARBINARY(64) NULL,
  `FDA` VARBINARY(255) NULL
) ENGINE=MyISAM DEFAULT CHARSET=cp1251;

CREATE TABLE IF NOT EXISTS `rznls` (
  `id` INT NOT NULL AUTO_INCREMENT PRIMARY KEY,
  `torg` VARBINARY(512) NULL,
  `MNN` VARBINARY(512) NULL,
  `forma_vip` BLOB NULL,
  `vender` VARBINARY(512) NULL,
  `country` VARBINARY(255) NULL,
  `vladelec` VARBINARY(512) NULL,
  `country_vladelec` VARBINARY(255) NULL,
  `firm_fasovshik` VARBINARY(512) NULL,
  `country_fasovshik` VARBINARY(255) NULL,
  `num_reg` VARBINARY(128) NULL,
  `date_reg` DATE NULL
) ENGINE=MyISAM DEFAULT CHARSET=cp1251;
