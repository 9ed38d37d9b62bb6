-- Ranking of the ABC analysis. Each procedure ranks the items of abc_vrem by money, largest first
-- (ties by name, trade name, form), with the running total `summ` and two flags worked out against
-- the total in exact decimals, in one pass of window functions:
--   abc_1   'a' while the money ranked above the item is under 85 % of the total, else 'b';
--   abc_1_1 'b' while the money ranked above the item is under 95 % of the total, else 'c'.
-- So the item that crosses 85 % is still A (the first item is always A when the total is
-- positive) and the item that crosses 95 % is still B. A total of zero makes every item C.
-- The procedures return its rows in rank order with the columns their callers read by position:
-- abc1 for INN items; abc2 for trade-name and ATX items; abc3 for release-form items.
-- The query is in each procedure, not in a view: on a shared server abc_vrem is the calling
-- workstation's own temporary table, which a procedure's statements see and a view would not.

DROP PROCEDURE IF EXISTS `abc1`;
DROP PROCEDURE IF EXISTS `abc2`;
DROP PROCEDURE IF EXISTS `abc3`;

DROP VIEW IF EXISTS `abc_vrem_rank`;

DELIMITER //

CREATE PROCEDURE `abc1`()
READS SQL DATA
BEGIN
  SELECT `name`, `summa`, `ven` AS `VEN`, `abc` AS `ABC`, `Depatment`, `otkuda`, `summ`, `abc_1`, `abc_1_1`
  FROM (SELECT `name`, `torg`, `formVip`, `summa`, `ven`, `abc`, `Depatment`, `otkuda`, `rn`, `summ`,
               IF((`summ` - `summa`) * 100 < `total` * 85, 'a', 'b') AS `abc_1`,
               IF((`summ` - `summa`) * 100 < `total` * 95, 'b', 'c') AS `abc_1_1`
        FROM (SELECT v.*,
                     ROW_NUMBER() OVER w AS `rn`,
                     SUM(`summa`) OVER (w ROWS UNBOUNDED PRECEDING) AS `summ`,
                     SUM(`summa`) OVER () AS `total`
              FROM `abc_vrem` v
              WINDOW w AS (ORDER BY `summa` DESC, `name`, `torg`, `formVip`)) r) k
  ORDER BY `rn`;
END//

CREATE PROCEDURE `abc2`()
READS SQL DATA
BEGIN
  SELECT `name`, `torg`, `summa`, `ven` AS `VEN`, `abc` AS `ABC`, `Depatment`, `otkuda`, `summ`, `abc_1`, `abc_1_1`
  FROM (SELECT `name`, `torg`, `formVip`, `summa`, `ven`, `abc`, `Depatment`, `otkuda`, `rn`, `summ`,
               IF((`summ` - `summa`) * 100 < `total` * 85, 'a', 'b') AS `abc_1`,
               IF((`summ` - `summa`) * 100 < `total` * 95, 'b', 'c') AS `abc_1_1`
        FROM (SELECT v.*,
                     ROW_NUMBER() OVER w AS `rn`,
                     SUM(`summa`) OVER (w ROWS UNBOUNDED PRECEDING) AS `summ`,
                     SUM(`summa`) OVER () AS `total`
              FROM `abc_vrem` v
              WINDOW w AS (ORDER BY `summa` DESC, `name`, `torg`, `formVip`)) r) k
  ORDER BY `rn`;
END//

CREATE PROCEDURE `abc3`()
READS SQL DATA
BEGIN
  SELECT `name`, `torg`, `formVip`, `summa`, `ven`, `abc`, `Depatment`, `otkuda`, `summ`, `abc_1`, `abc_1_1`
  FROM (SELECT `name`, `torg`, `formVip`, `summa`, `ven`, `abc`, `Depatment`, `otkuda`, `rn`, `summ`,
               IF((`summ` - `summa`) * 100 < `total` * 85, 'a', 'b') AS `abc_1`,
               IF((`summ` - `summa`) * 100 < `total` * 95, 'b', 'c') AS `abc_1_1`
        FROM (SELECT v.*,
                     ROW_NUMBER() OVER w AS `rn`,
                     SUM(`summa`) OVER (w ROWS UNBOUNDED PRECEDING) AS `summ`,
                     SUM(`summa`) OVER () AS `total`
              FROM `abc_vrem` v
              WINDOW w AS (ORDER BY `summa` DESC, `name`, `torg`, `formVip`)) r) k
  ORDER BY `rn`;
END//

DELIMITER ;
