-- ICD-10 classifier, read by the consultation and the adverse-reaction windows (delivered rows).
CREATE TABLE `mkb_list` (
  `id` INT NOT NULL PRIMARY KEY,
  `MKB` VARCHAR(6) NULL,
  `ILLNAME` VARCHAR(300) NULL, -- three official names run past 250 characters
  `MKB_1` VARCHAR(3) NULL,
  `MKB_2` VARCHAR(3) NULL,
  KEY `mkb_code` (`MKB`)
) ENGINE=MyISAM DEFAULT CHARSET=cp1251 CHECKSUM=1;
