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
) ENGINE=MyISAM DEFAULT CHARSET=cp1251 CHECKSUM=1;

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
) ENGINE=MyISAM DEFAULT CHARSET=cp1251 CHECKSUM=1;

-- Dose by kidney function: the monographs' renal dosing as rules, one row per band of a measure
-- ("crcl" Cockcroft-Gault ml/min, "egfr" CKD-EPI ml/min per 1.73 sq. m, "creatinine" µmol/l): the band
-- holds the values from `low` to `high` (NULL: unbounded; `low_incl`/`high_incl` 1 when the bound
-- itself belongs to the band). Plain text: reference data, delivered with the monographs.
CREATE TABLE IF NOT EXISTS `tcfs_renal` (
  `id` INT NOT NULL AUTO_INCREMENT PRIMARY KEY,
  `mnn` VARCHAR(255) NOT NULL,
  `measure` VARCHAR(16) NOT NULL,
  `low` DECIMAL(8,2) NULL,
  `low_incl` TINYINT NOT NULL DEFAULT 1,
  `high` DECIMAL(8,2) NULL,
  `high_incl` TINYINT NOT NULL DEFAULT 0,
  `advice` VARCHAR(500) NOT NULL,
  KEY `mnn` (`mnn`)
) ENGINE=MyISAM DEFAULT CHARSET=cp1251;
