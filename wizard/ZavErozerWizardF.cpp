/*
 * Lets the user pick how to reach the source and keeps that choice in step with the connection
 * frame. The radio buttons and the frame hold the choice separately: a click only reports a
 * changed step, and the checked button reaches the frame as a page number when its page is
 * validated. In the other direction, SetConnectionType sets both the buttons and the frame at
 * once, while GetConnectionType asks the frame alone. Choices() is the one table that both
 * directions read.
 */
#include "wizard/ZavErozerWizardF.h"

#include "connections/ui/UniConnectFm.h"
#include "core/meta/ConnectionKinds.h"
#include "core/system/BaseAppConsts.h"
#include "core/system/NamedTexts.h"
#include "wizard/model/ExportClassFactory.h"

#include <QLabel>
#include <QRadioButton>
#include <QStackedWidget>
#include <QVBoxLayout>

TfmZavErozerWizard::TfmZavErozerWizard(QWidget *parent) : TfmExportWizard(parent)
{
    setObjectName(QStringLiteral("fmZavErozerWizard"));
    tsSourceDatabaseType = new QWidget(pcWizard);
    tsSourceDatabaseType->setObjectName(QStringLiteral("tsSourceDatabaseType"));
    auto *layout = new QVBoxLayout(tsSourceDatabaseType);
    layout->setContentsMargins(8, 4, 8, 4);
    layout->setSpacing(2);
    // Builds one choice, a bold radio button with a wrapped hint under it, and adds both to the
    // layout, so the order of the calls below is the order on the page. Each name serves as both
    // the text key and the object name.
    auto choice = [&](const char *name, const char *caption, const char *hintName,
                      const char *hint) {
        auto *button = new QRadioButton(WizardText(name, caption), tsSourceDatabaseType);
        button->setObjectName(QString::fromLatin1(name));
        QFont bold = button->font();
        bold.setBold(true);
        button->setFont(bold);
        auto *label = new QLabel(WizardText(hintName, hint), tsSourceDatabaseType);
        label->setObjectName(QString::fromLatin1(hintName));
        label->setWordWrap(true);
        label->setContentsMargins(22, 0, 0, 8);
        layout->addWidget(button);
        layout->addWidget(label);
        // The clicked signal comes from the user's action and not from setChecked, so the default
        // below and SetConnectionType do not report a changed step.
        connect(button, &QRadioButton::clicked, this, [this] { StepChanged(); });
        return button;
    };
    rbUseOLEDB = choice("rbUseOLEDB", "Connect via an OLE DB &Provider", "laUseOleDBHint",
                        "Universal connection method for any database that has an OLE DB "
                        "Provider. \nRecommended for Oracle, MS Access and any other databases "
                        "that have native OLE DB Provider.");
    rbUseODBC = choice("rbUseODBC", "Connect via an ODBC &Driver", "laUseODBCHint",
                       "Universal connection method for any database that has an ODBC Driver "
                       "and for any ODBC-compatible data source. \nRecommended for PostgreSQL, "
                       "Interbase, Firebird, DBF and other.");
    rbUseSQLServer = choice("rbUseSQLServer", "Connect to MS S&QL Server database",
                            "laUseSQLServerHint",
                            "Direct connection to MS SQL Server ver. 7, 2000-2016 databases.");
    rbUseMySQL = choice("rbUseMySQL", "Connect to &MySQL database", "laUseMySQLHint",
                        "Direct connection to MySQL ver. 3.23-5.x databases.");
    rbUseOracle = choice("rbUseOracle", "Connect to O&racle database", "laUseOracleHint",
                         "Direct connection to Oracle databases.");
    rbUseAccess = choice("rbUseAccess", "Connect to MS &Access database", "laUseAccessHint",
                         "Direct connection to MS Access databases.");
    layout->addStretch(1);
    rbUseOLEDB->setChecked(true);
    InsertPage(tsSourceDatabaseType,
               WizardText("tsSourceDatabaseType", "Source Database Type"), 10,
               WizardText("sCommentSourceDatabaseType", "Specify the source database type."),
               tsSourceDatabaseConnection);

    UniConnectFrame = new TUniConnectFrame;
    UniConnectFrame->setObjectName(QStringLiteral("UniConnectFrame"));
    // Called last, when the buttons and the connection frame exist: any virtual call it makes
    // reaches this class's overrides and finds their members set.
    FormCreate();
}

TfmZavErozerWizard::~TfmZavErozerWizard() = default;

std::vector<TfmZavErozerWizard::TChoice> TfmZavErozerWizard::Choices() const
{
    // Button, frame page, connection kind. Page and kind are separate numberings, and the rows
    // follow neither the page numbers nor the order on screen: OLE DB comes first with page 1,
    // ODBC second with page 0. The buttons must already be created.
    return {{rbUseOLEDB, 1, ckOleDb},       {rbUseODBC, 0, ckODBC},
            {rbUseMySQL, 3, ckMySQL},       {rbUseSQLServer, 2, ckSQLServer},
            {rbUseAccess, 4, ckAccess},     {rbUseOracle, 5, ckOracle}};
}

TBaseConnectFrame *TfmZavErozerWizard::GetConnectFrame() const { return UniConnectFrame; }

int TfmZavErozerWizard::GetConnectionType() const { return UniConnectFrame->GetConnectionKind(); }

void TfmZavErozerWizard::SetConnectionType(int kind)
{
    for (const TChoice &c : Choices()) {
        // A file DSN has no button of its own, so it checks the ODBC one. A kind that matches no
        // row leaves every button unchecked.
        const bool on = c.Kind == kind || (c.Kind == ckODBC && kind == ckODBCFileDSN);
        // Unchecking one of an exclusive group needs the group's exclusivity off for a moment.
        c.Button->setAutoExclusive(false);
        c.Button->setChecked(on);
        c.Button->setAutoExclusive(true);
    }
    // The frame gets the kind as passed, so ckODBCFileDSN is not reduced to ckODBC here.
    UniConnectFrame->SetConnectionKind(kind);
}

// Hands the choice to the frame before the base class validates the page. With rbUseMySQL checked,
// for example, the loop stops at its row and the frame is switched to page 3. If no button is
// checked, the frame keeps its page, and the step is still marked done.
bool TfmZavErozerWizard::ValidateActivePage()
{
    if (ActivePage() == tsSourceDatabaseType) {
        for (const TChoice &c : Choices()) {
            if (c.Button->isChecked()) {
                UniConnectFrame->SetConnectionPage(c.Page);
                break;
            }
        }
        MarkStepDone();
    }
    return TfmExportWizard::ValidateActivePage();
}

void TfmZavErozerWizard::SetupWelcomePage()
{
    // The base fills the page first, because the hint set next replaces its text.
    TfmExportWizard::SetupWelcomePage();
    laWelcomeHint->setText(FormatNamedText(
        QStringLiteral("sExportWelcomeHint"),
        QStringLiteral("The %s allows you to export data from any database you can connect "
                       "using an ODBC driver or OLE DB Provider: SQL Server, Oracle, DB2, "
                       "Informix, Access, PostgreSQL, MySQL, Interbase, Firebird, dBase files, "
                       "Paradox files, etc."),
        {GetAppTitle(GetAppConsts())}));
}

std::unique_ptr<TBaseAppClassFactory> TfmZavErozerWizard::CreateClassFactory()
{
    return std::make_unique<TZavErozerClassFactory>();
}

void TfmZavErozerWizard::LoadProjectFrom(TBaseProject *project)
{
    // The base loads the project first; the wizard then goes to the source type page with the step
    // marked as changed.
    TfmExportWizard::LoadProjectFrom(project);
    ActivatePage(tsSourceDatabaseType);
    MarkStepChanged();
}
