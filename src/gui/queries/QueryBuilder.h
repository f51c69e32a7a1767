#pragma once

#include "queries/DefinitionFiles.h"
#include "queries/QueryDefinition.h"

#include <QDialog>

#include <memory>

class AppContext;
class LanguageTexts;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace Ui {
class QueryBuilder;
}

// "  Création de requête": the fields of the field tree chosen, ordered and
// sorted, and the conditions on them joined by ET or OU.
class TQueryBuilder : public QDialog
{
    Q_OBJECT
public:
    TQueryBuilder(AppContext &context, QWidget *parent = nullptr);
    ~TQueryBuilder() override;

    // The definition to edit (empty for a new one) and the title.
    virtual void setDefinition(const QStringList &definition);
    void setTitle(const QString &title);
    QString title() const;
    // The definition as built on " &Ok".
    QStringList definition() const { return m_definition; }

protected:
    // The statistics builder shares every list rule with this one.
    TQueryBuilder(AppContext &context, const QString &definitionDir, const QString &section,
                  const DefinitionWords &words, QWidget *parent);
    virtual bool okAllowed() const;
    // The condition dialog for one field.
    virtual std::unique_ptr<class TQueryFilter> createFilter(const QString &caption, const QString &spec);
    virtual QStringList buildDefinition() const;
    // The caption of a field tree node, empty for a folder.
    QString selectedTreeSpec() const;

    void UpdateButtons();

    AppContext &m_context;
    QString m_dir;
    DefinitionWords m_words;
    DefinitionLists m_lists;
    QList<FieldTreeLine> m_fieldLines;
    QStringList m_definition;

    std::unique_ptr<Ui::QueryBuilder> m_ui;
    // Shortcuts into m_ui, shared with the statistics builder.
    QLineEdit *m_title = nullptr;
    QTreeWidget *m_tree = nullptr;
    QListWidget *m_fields = nullptr;
    QListWidget *m_filters = nullptr;
    QPushButton *m_ok = nullptr;
    class QVBoxLayout *m_extra = nullptr; // room for the statistics controls

private:
    void build(const QString &section);
    void refreshLists(int fieldRow, int filterRow);
    void Btn_AddFieldClick();
    void Btn_DeleteFieldClick();
    void Btn_SortFieldClick();
    void moveField(int delta);
    void Btn_AddFilterClick();
    void Btn_DeleteFilterClick();
    void Btn_AndOrClick();
    void btn_OkClick();
};
