-- Messages to the developers, queued until a synchronization sends them.
-- server_send: "0" waiting, "1" accepted by the server. Rows are never deleted by the program.
CREATE TABLE IF NOT EXISTS `mail` (
  `id` INT NOT NULL AUTO_INCREMENT PRIMARY KEY,
  `text_` TEXT NULL,
  `e-mail` VARCHAR(255) NULL,
  `server_send` CHAR(1) NULL DEFAULT '0',
  KEY `server_send` (`server_send`)
) ENGINE=MyISAM DEFAULT CHARSET=cp1251;
