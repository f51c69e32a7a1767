/*
 * Lets the user pick one file to attach and write a remark about it. ChooseFile asks for a path
 * through the toolkit's open dialog and hands it to SetFile. SetFile gets the name, type and size
 * text from DescribeFile, draws the desktop icon into m_icon and fills the labels. OK stays
 * disabled until a file with a non-empty name is held. The remark memo is cut to 255 characters
 * both when it is set from code and while the user types.
 */
#include "main/EnterObjectFile.h"

#include "storage/TextHelpers.h"
#include "toolkit/Dialogs.h"
#include "ui_EnterObjectFile.h"

#include <QFileIconProvider>
#include <QFileInfo>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>

namespace {

constexpr int kIconSize = 32;
constexpr int kRemarkLength = 255;

} // namespace

TEnterObjectFile::TEnterObjectFile(QWidget *parent)
    : QDialog(parent)
    , m_ui(std::make_unique<Ui::EnterObjectFile>())
{
    m_ui->setupUi(this);
    setWindowTitle(CaptionFromTitle(QStringLiteral("  Sélection d'un document")));
    m_ui->Btn_Ok->setEnabled(false);
    connect(m_ui->Btn_File, &QPushButton::clicked, this, &TEnterObjectFile::ChooseFile);
    connect(m_ui->Memo_Remark, &QPlainTextEdit::textChanged, this, &TEnterObjectFile::Memo_RemarkChange);
    connect(m_ui->Btn_Ok, &QPushButton::clicked, this, &TEnterObjectFile::accept);
    connect(m_ui->Btn_Cancel, &QPushButton::clicked, this, &TEnterObjectFile::reject);
}

TEnterObjectFile::~TEnterObjectFile() = default;

bool TEnterObjectFile::ChooseFile()
{
    const QString path = Dialogs::instance().openFileName(this, QStringLiteral("Sélectionnez un fichier"),
                                                          QString(), QStringLiteral("Tous (*)"));
    if (path.isEmpty())
        return false;
    return SetFile(path);
}

bool TEnterObjectFile::SetFile(const QString &path)
{
    AttachedFileInfo info;
    try {
        // The result goes into m_info only once DescribeFile has succeeded, so a failing file
        // leaves the earlier choice and its labels as they were.
        info = DescribeFile(path);
    } catch (const std::exception &e) {
        Dialogs::instance().error(this, QString::fromUtf8(e.what()));
        return false;
    }
    m_info = info;
    m_icon = FileIconImage(path);
    m_ui->Lab_Name->setText(m_info.fileName);
    m_ui->Lab_Type->setText(m_info.fileType);
    m_ui->Lab_Size->setText(m_info.fileSize);
    m_ui->Img_Icon->setPixmap(QPixmap::fromImage(m_icon));
    // OK follows the name label rather than the path: a described file with an empty name keeps OK
    // disabled.
    m_ui->Btn_Ok->setEnabled(!m_ui->Lab_Name->text().isEmpty());
    return true;
}

QString TEnterObjectFile::remark() const
{
    return m_ui->Memo_Remark->toPlainText();
}

void TEnterObjectFile::setRemark(const QString &remark)
{
    m_ui->Memo_Remark->setPlainText(remark.left(kRemarkLength));
}

void TEnterObjectFile::Memo_RemarkChange()
{
    // The column holds 255 characters: the memo takes no more.
    QPlainTextEdit *memo = m_ui->Memo_Remark;
    const QString text = memo->toPlainText();
    if (text.size() <= kRemarkLength)
        return;
    // The blocker stops setPlainText from emitting textChanged again, which would re-enter this
    // method in the middle of the cut.
    const QSignalBlocker blocker(memo);
    memo->setPlainText(text.left(kRemarkLength));
    // setPlainText leaves the cursor at the start; moving it to the end lets the user keep typing
    // where the text stops.
    memo->moveCursor(QTextCursor::End);
}

QImage TEnterObjectFile::FileIconImage(const QString &path)
{
    const QFileIconProvider provider;
    const QIcon icon = provider.icon(QFileInfo(path));
    // RGB888 has no alpha channel, so the white fill shows through wherever the icon is
    // transparent.
    QImage image(kIconSize, kIconSize, QImage::Format_RGB888);
    image.fill(Qt::white);
    QPainter painter(&image);
    icon.paint(&painter, QRect(0, 0, kIconSize, kIconSize));
    painter.end();
    return image;
}
