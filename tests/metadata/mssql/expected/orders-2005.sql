CREATE TABLE [dbo].[Orders] (
  [id] bigint IDENTITY(3000000000, 1) NOT NULL,
  [customer_id] int NOT NULL,
  [total] decimal(12, 2) DEFAULT (0) NOT NULL,
  [status] varchar(10) COLLATE Latin1_General_CI_AS CONSTRAINT [DF_Orders_status] DEFAULT 'new' NULL,
  [created] datetime NULL,
  PRIMARY KEY CLUSTERED ([id]),
  CHECK ([status]<>''),
  CONSTRAINT [CK_Orders_total] CHECK NOT FOR REPLICATION ([total]>=(0)),
  FOREIGN KEY ([customer_id]) 
    REFERENCES [dbo].[Customers] ([id]) 
    ON UPDATE NO ACTION
    ON DELETE NO ACTION,
  CONSTRAINT [FK_Orders_Regions] FOREIGN KEY ([id], [customer_id]) 
    REFERENCES [sales].[Orders] ([region], [id]) 
    ON UPDATE CASCADE
    ON DELETE SET NULL
)
ON [PRIMARY]
GO

EXEC sp_bindrule N'[dbo].[StatusRule]', N'[dbo].[Orders].[status]'
GO

ALTER TABLE [dbo].[Orders]
NOCHECK CONSTRAINT [CK_Orders_total]
GO

EXEC sp_addextendedproperty 'MS_Description', N'No negative totals', 'schema', N'dbo', 'table', N'Orders', 'constraint', N'CK_Orders_total'
GO

CREATE NONCLUSTERED INDEX [IX_Orders_customer] ON [dbo].[Orders]
    ([customer_id], [created] DESC)
    INCLUDE ([total])
WITH (
    FILLFACTOR = 80)
    ON [PRIMARY]
GO

EXEC sp_addextendedproperty 'MS_Description', N'by customer', 'schema', N'dbo', 'table', N'Orders', 'index', N'IX_Orders_customer'
GO

EXEC sp_addextendedproperty 'MS_Description', N'by region', 'schema', N'dbo', 'table', N'Orders', 'constraint', N'FK_Orders_Regions'
GO

/* audit */
CREATE TRIGGER [dbo].[trOrdersAudit] ON [dbo].[Orders]
WITH EXECUTE AS OWNER
FOR INSERT, DELETE
AS
  INSERT INTO dbo.Audit SELECT id FROM inserted
GO

ALTER TABLE [dbo].[Orders]
DISABLE TRIGGER [trOrdersAudit]
GO

EXEC sp_addextendedproperty 'MS_Description', N'Writes the audit', 'schema', N'dbo', 'table', N'Orders', 'trigger', N'trOrdersAudit'
GO

CREATE TRIGGER [dbo].[trOrdersClr] ON [dbo].[Orders]
WITH EXECUTE AS 'auditor'
INSTEAD OF UPDATE
AS
EXTERNAL NAME [AuditLib].[Audit.Triggers].[OnUpdate]
GO