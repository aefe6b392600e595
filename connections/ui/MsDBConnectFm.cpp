/*
 * Adds a database name to the server connection frame it derives from, so a connection can point
 * at one database. The constructor puts the name field and a test button into the inherited grid
 * and reports typing through PropertiesChange. Opening and closing the drop-down are passed to the
 * inherited list handlers. The overrides extend the base answer with the name, which travels from
 * a metadata database into the field and back out to the database being configured.
 */
#include "connections/ui/MsDBConnectFm.h"

#include "core/meta/CoreMeta.h"
#include "core/ui/MRUEdit.h"
#include "metadata/MetaDatabase.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

TMsDBConnectFrame::TMsDBConnectFrame(QWidget *parent) : TMsConnectFrame(parent)
{
    edDatabase = new TMRUEdit(this);
    edDatabase->setObjectName(QStringLiteral("edDatabase"));
    laDatabase = NewBuddyLabel(this, QStringLiteral("laDatabase"), QStringLiteral("Database"),
                               edDatabase);
    bOLEDBTestConnection = NewActionButton(aTestConnect, this,
                                           QStringLiteral("bOLEDBTestConnection"));
    // The inherited grid is continued at rows 6 and 7, so a row added to the base frame must stay
    // above 6 or these must move.
    m_grid->addWidget(laDatabase, 6, 0);
    m_grid->addWidget(edDatabase, 6, 1, 1, 3);
    m_grid->addWidget(bOLEDBTestConnection, 7, 3);
    connect(edDatabase, &TMRUEdit::textChanged, this, &TBaseConnectFrame::PropertiesChange);
    connect(edDatabase, &TMRUEdit::initPopup, this,
            &TMsDBConnectFrame::edDatabasePropertiesInitPopup);
    connect(edDatabase, &TMRUEdit::closeUp, this,
            &TMsDBConnectFrame::edDatabasePropertiesCloseUp);
}

QString TMsDBConnectFrame::GetDatabaseName() const { return edDatabase->Text().trimmed(); }
void TMsDBConnectFrame::SetDatabaseName(const QString &value) { edDatabase->SetText(value); }

bool TMsDBConnectFrame::IsComplete() const
{
    return TMsConnectFrame::IsComplete() && !GetDatabaseName().isEmpty();
}

bool TMsDBConnectFrame::UsesSetting(int index) const
{
    return index == csDBName || TMsConnectFrame::UsesSetting(index);
}

void TMsDBConnectFrame::ApplyToDatabase(TCoreDatabase *database) const
{
    TMsConnectFrame::ApplyToDatabase(database);
    if (database)
        database->SetName(GetDatabaseName());
}

void TMsDBConnectFrame::ApplyToManagerDatabase(Meta::TMetaDatabase *database) const
{
    TMsConnectFrame::ApplyToManagerDatabase(database);
    if (database)
        database->SetName(GetDatabaseName());
}

void TMsDBConnectFrame::AssignFromDatabase(Meta::TMetaDatabase *database)
{
    TMsConnectFrame::AssignFromDatabase(database);
    if (database)
        SetDatabaseName(database->GetName());
}

bool TMsDBConnectFrame::ConnectionChanged(Meta::TMetaDatabase *database) const
{
    // The stored name is compared with the trimmed field text, so a stored "Sales " against a
    // shown "Sales" counts as a change.
    return TMsConnectFrame::ConnectionChanged(database)
        || database->GetName() != GetDatabaseName();
}

void TMsDBConnectFrame::edDatabasePropertiesInitPopup() { DatabaseListInitPopup(edDatabase); }
void TMsDBConnectFrame::edDatabasePropertiesCloseUp() { DatabaseListCloseUp(edDatabase); }
