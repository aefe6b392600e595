#pragma once

// The MySQL query-properties dialog of one union member: the SELECT options, INTO OUTFILE /
// DUMPFILE with the FIELDS and LINES parts, WITH ROLLUP, LIMIT with OFFSET and the lock. The
// INTO page shows string values in MySQL's escape notation (\t, \n, \\, \') and writes them
// back as literals the server reads as those values.

#include "querybuilder/ui/ztQBPropertiesForm.h"

#include <memory>

class QCheckBox;
class QLineEdit;
class QRadioButton;
class QTabWidget;

namespace Qb {

class TMYSQLGroupByListExtender;
class TMYSQLSubQuerySelectExpressionExtender;
class TztQBLocalizerForm;

class TztQueryPropsMYForm : public TztQBPropertiesForm
{
    Q_OBJECT
public:
    explicit TztQueryPropsMYForm(QWidget *parent = nullptr);
    ~TztQueryPropsMYForm() override;
    TztQBLocalizerForm *Localizer() const { return m_localizer.get(); }

    void LoadFromObject() override;
    void ValidateInput() override;
    void SaveToObject() override;

    /// A value shown in MySQL's escape notation, and back (what the server reads).
    static QString ShowEscaped(const QString &value);
    static QString ReadEscaped(const QString &shown);

private:
    void cbCacheOpClick();
    void cbIntoClick();
    void rbOutFileClick();
    void FieldsClick();
    void cbLimitClick();
    void cbOffsetClick();
    void cbLockClick();
    bool IntoPageShown() const;

    std::unique_ptr<TztQBLocalizerForm> m_localizer;
    QTabWidget *m_pcMain;
    QWidget *m_tsSelectInto;
    QCheckBox *m_cbHighPriority, *m_cbStraightJoin, *m_cbBigResult, *m_cbBufferResult,
        *m_cbSmallResult, *m_cbCalcFoundRows, *m_cbCacheOp, *m_cbGroupByWithRollup;
    QRadioButton *m_rbCache, *m_rbNoCache;
    QCheckBox *m_cbInto, *m_cbFTerminated, *m_cbFEnclosed, *m_cbFEnclosedOpt, *m_cbFEscaped,
        *m_cbRStarting, *m_cbRTerminated;
    QRadioButton *m_rbDumpFile, *m_rbOutFile;
    QLineEdit *m_eFileName, *m_eFTerm, *m_eFEnc, *m_eFEsc, *m_eRStart, *m_eRTerm;
    QCheckBox *m_cbLimit, *m_cbOffset, *m_cbLock;
    QLineEdit *m_eLimit, *m_eOffset;
    QRadioButton *m_rbLockForUpdate, *m_rbLockInShareMode;
    TMYSQLSubQuerySelectExpressionExtender *m_extender = nullptr;
    TMYSQLGroupByListExtender *m_groupBy = nullptr;
};

} // namespace Qb
