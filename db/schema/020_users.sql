-- Local accounts, profiles and rights. Personal columns hold DECODE() output: binary types.

CREATE TABLE `reg` (
  `id` INT NOT NULL AUTO_INCREMENT PRIMARY KEY,
  `date_` VARCHAR(20) NULL,
  `guid` VARCHAR(38) NULL,
  `name_polzovatel` VARCHAR(255) NULL,
  `activ` CHAR(1) NULL DEFAULT '0'
) ENGINE=MyISAM DEFAULT CHARSET=cp1251;

CREATE TABLE `user` (
  `id` INT NOT NULL AUTO_INCREMENT PRIMARY KEY,
  `fio_f` VARBINARY(255) NULL,
  `fio_i` VARBINARY(255) NULL,
  `fio_o` VARBINARY(255) NULL,
  `pass` VARBINARY(255) NULL,
  `fed_okrug` VARCHAR(100) NULL,
  `obl_fed` VARCHAR(255) NULL,
  `town` VARBINARY(255) NULL,
  `phone_lich` VARBINARY(100) NULL,
  `phone_work` VARBINARY(100) NULL,
  `adress_uchr` BLOB NULL,
  `address` BLOB NULL,
  `work_place` BLOB NULL,
  `dolgnost` VARCHAR(255) NULL,
  `dop` TEXT NULL,
  `guid` VARCHAR(38) NULL,
  `activ` CHAR(1) NULL,
  `date_` VARCHAR(20) NULL,
  `email` VARBINARY(255) NULL,
  `changes` VARCHAR(255) NULL,
  KEY `guid` (`guid`)
) ENGINE=MyISAM DEFAULT CHARSET=cp1251;

CREATE TABLE `priv_user` (
  `guid` VARCHAR(38) NULL,
  `priv` VARCHAR(50) NULL,
  KEY `guid` (`guid`)
) ENGINE=MyISAM DEFAULT CHARSET=cp1251;

-- Row 1: the initial account. Its GUID matches no profile.
INSERT INTO `reg` (`id`, `date_`, `guid`, `name_polzovatel`, `activ`)
VALUES (1, '', '{00000000-0000-0000-0000-000000000000}', 'Незарегистрированный пользователь', '1');
