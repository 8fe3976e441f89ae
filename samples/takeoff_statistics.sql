-- A small statistics database of a quantity-takeoff program, as SQL text. `qvhost make-tqk`
-- turns it into a .tqk database file; `qvhost export` then fills its exchange table QVEXPRT.
-- It holds Chinese names, a bill without quota items, a quantity with many digits, texts
-- with "%" and a single quote, and null values.
CREATE TABLE ProjectInfo (ProjInfoCode varchar(20), ProjInfoVal varchar(50));
INSERT INTO ProjectInfo VALUES ('NAME', '某住宅楼土建工程');
INSERT INTO ProjectInfo VALUES ('OM', '0');

CREATE TABLE billCollect_Cost (
  XMBM varchar(50), XMMC varchar(50), dw varchar(50), gcl double, xmtz varchar(250),
  bz varchar(50), jsrq date);
INSERT INTO billCollect_Cost VALUES
  ('010101001001', '平整场地', 'm2', 523.46, '1.土壤类别:三类土', NULL, '2014-03-05');
INSERT INTO billCollect_Cost VALUES
  ('010101002001', '挖一般土方', 'm3', 1234.56789012, '挖土深度:2m以内;弃土运距:1km', NULL, NULL);
INSERT INTO billCollect_Cost VALUES
  ('010401003001', '实心砖墙', 'm3', 86.2, '砂浆强度等级:M5', '不含脚手架', NULL);
INSERT INTO billCollect_Cost VALUES
  ('010501001001', '垫层', 'm3', NULL, '混凝土强度等级:C15,含5%外加剂', NULL, NULL);
INSERT INTO billCollect_Cost VALUES
  ('010502001001', '矩形柱 ''KZ1''', 'm3', 12.5, NULL, NULL, NULL);

CREATE TABLE BillRationCollcet_Cost (
  xmbm varchar(50), DEBH varchar(50), xmmc varchar(50), DEHS varchar(250), zdhs varchar(50),
  dw varchar(50), gcl double, gcnr varchar(250));
CREATE INDEX BillRationCollcet_Cost_xmbm ON BillRationCollcet_Cost (xmbm);
INSERT INTO BillRationCollcet_Cost VALUES
  ('010101001001', 'A1-1', '人工平整场地', '人工平整场地', NULL, '100m2', 5.2346, '平整场地');
INSERT INTO BillRationCollcet_Cost VALUES
  ('010101002001', 'A1-9', '人工挖土方 三类土', '挖土方', NULL, '100m3', 12.3456789012, '挖土');
INSERT INTO BillRationCollcet_Cost VALUES
  ('010101002001', 'A1-191', '自卸汽车运土方 1km', '运土方', NULL, '1000m3', 1.23456789, NULL);
INSERT INTO BillRationCollcet_Cost VALUES
  ('010501001001', 'A4-1', '垫层 混凝土', '垫层', NULL, '10m3', 0.8, '浇筑、振捣');
INSERT INTO BillRationCollcet_Cost VALUES
  ('010502001001', 'A4-18', '矩形柱', '矩形柱 ''KZ1''', NULL, '10m3', 1.25, '含模板5%损耗');
INSERT INTO BillRationCollcet_Cost VALUES
  ('010502001001', 'A4-19', '柱模板', NULL, NULL, '100m2', NULL, '模板安拆');

CREATE TABLE rationCollect_Cost (
  DEBH varchar(50), xmmc varchar(50), dehs varchar(250), degcl double, dw varchar(50));
INSERT INTO rationCollect_Cost VALUES ('A1-1', '人工平整场地', '人工平整场地', 5.2346, '100m2');
INSERT INTO rationCollect_Cost VALUES ('A3-5', '砖墙 ''240''', NULL, 8.62, '10m3');
