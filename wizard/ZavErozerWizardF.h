#pragma once

// The main form of the export program: the export wizard for every connection kind. It adds
// the page "Source Database Type" (one choice per way of reaching the source), hosts the
// universal connection frame on the "Source Database" page and makes the export projects.

#include "wizard/ExportWizardF.h"

class QRadioButton;
class TUniConnectFrame;

class TfmZavErozerWizard : public TfmExportWizard
{
    Q_OBJECT
public:
    explicit TfmZavErozerWizard(QWidget *parent = nullptr);
    ~TfmZavErozerWizard() override;

    int GetConnectionType() const override;
    void SetConnectionType(int kind) override;
    TBaseConnectFrame *GetConnectFrame() const override;

    QWidget *tsSourceDatabaseType = nullptr;
    QRadioButton *rbUseOLEDB = nullptr;
    QRadioButton *rbUseODBC = nullptr;
    QRadioButton *rbUseSQLServer = nullptr;
    QRadioButton *rbUseMySQL = nullptr;
    QRadioButton *rbUseOracle = nullptr;
    QRadioButton *rbUseAccess = nullptr;
    TUniConnectFrame *UniConnectFrame = nullptr;

protected:
    bool ValidateActivePage() override;
    void SetupWelcomePage() override;
    std::unique_ptr<TBaseAppClassFactory> CreateClassFactory() override;
    void LoadProjectFrom(TBaseProject *project) override;

private:
    /// The six choices with their frame pages and kinds, in the order Next tests them.
    struct TChoice
    {
        QRadioButton *Button;
        int Page;
        int Kind;
    };
    std::vector<TChoice> Choices() const;
};
