/*
 * Extends the MySQL server frame with the name of one database. Its controls go onto the inherited
 * server page, in the rows below the password, and the name field reports edits like the other
 * fields. Each override combines the inherited result with the name: completeness needs both, a
 * change in either counts, and loading or applying runs the inherited step before the name. The
 * drop-down events go to the shared database list handlers.
 */
#include "connections/ui/MyDBConnectFm.h"

#include "connections/mymeta.h"
#include "core/system/NamedTexts.h"
#include "core/ui/MRUEdit.h"
#include "metadata/MetaDatabase.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

TMyDBConnectFrame::TMyDBConnectFrame(QWidget *parent) : TMyConnectFrame(parent)
{
    edDatabase = new TMRUEdit(tsMySQL);
    edDatabase->setObjectName(QStringLiteral("edDatabase"));
    laDatabase = NewBuddyLabel(tsMySQL, QStringLiteral("laDatabase"), QStringLiteral("Database"),
                               edDatabase);
    bTestConnection = NewActionButton(aTestConnect, tsMySQL, QStringLiteral("bTestConnection"));
    // Rows 3 and 4 are the first free ones in the inherited grid, whose stretch row is 10.
    m_mySQLGrid->addWidget(laDatabase, 3, 0);
    m_mySQLGrid->addWidget(edDatabase, 3, 1, 1, 3);
    m_mySQLGrid->addWidget(bTestConnection, 4, 3);
    connect(edDatabase, &TMRUEdit::textChanged, this, &TBaseConnectFrame::PropertiesChange);
    connect(edDatabase, &TMRUEdit::initPopup, this,
            &TMyDBConnectFrame::edDatabasePropertiesInitPopup);
    connect(edDatabase, &TMRUEdit::closeUp, this,
            &TMyDBConnectFrame::edDatabasePropertiesCloseUp);
}

QString TMyDBConnectFrame::GetDatabaseName() const { return edDatabase->Text().trimmed(); }
void TMyDBConnectFrame::SetDatabaseName(const QString &value) { edDatabase->SetText(value); }

bool TMyDBConnectFrame::IsComplete() const
{
    return TMyConnectFrame::IsComplete() && !GetDatabaseName().isEmpty();
}

bool TMyDBConnectFrame::UsesSetting(int index) const
{
    return index == csDBName || TMyConnectFrame::UsesSetting(index);
}

void TMyDBConnectFrame::ApplyToDatabase(TCoreDatabase *database) const
{
    TMyConnectFrame::ApplyToDatabase(database);
    // The name is set only on a TMySqlDatabase; ApplyToManagerDatabase, by contrast, sets it on
    // whatever non-null database it is given.
    if (auto *my = qobject_cast<TMySqlDatabase *>(database))
        my->SetName(GetDatabaseName());
}

void TMyDBConnectFrame::ApplyToManagerDatabase(Meta::TMetaDatabase *database) const
{
    TMyConnectFrame::ApplyToManagerDatabase(database);
    if (database)
        database->SetName(GetDatabaseName());
}

void TMyDBConnectFrame::AssignFromDatabase(Meta::TMetaDatabase *database)
{
    TMyConnectFrame::AssignFromDatabase(database);
    if (database)
        SetDatabaseName(database->GetName());
}

bool TMyDBConnectFrame::ConnectionChanged(Meta::TMetaDatabase *database) const
{
    // The field text is trimmed and the stored name is not, so a stored name with outer blanks is
    // reported as changed even if nobody edited it.
    return TMyConnectFrame::ConnectionChanged(database)
        || database->GetName() != GetDatabaseName();
}

void TMyDBConnectFrame::edDatabasePropertiesInitPopup() { DatabaseListInitPopup(edDatabase); }
void TMyDBConnectFrame::edDatabasePropertiesCloseUp() { DatabaseListCloseUp(edDatabase); }
