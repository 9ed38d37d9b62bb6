-- Update scripts received by the synchronization, waiting to run at the next start.
-- status: "1" waiting, "0" done (run, failed or missing). Rows are never deleted.

CREATE TABLE `script` (
  `id` INT NOT NULL AUTO_INCREMENT PRIMARY KEY,
  `name_` VARCHAR(255) NULL,
  `status` CHAR(1) NULL DEFAULT '1',
  KEY `status` (`status`)
) ENGINE=MyISAM DEFAULT CHARSET=cp1251;
