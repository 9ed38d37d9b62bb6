#include "pgx/windows/conclusionprint.h"

#include "office/report/report.h"
#include "office/report/showdocument.h"
#include "session.h"
#include "textformat.h"
#include "ui/prompts.h"

#include <QComboBox>

namespace medorin::pgx {

namespace {
QString html(const QString& text) { return report::plainToHtml(text); }

// Parts joined by ", ", empty ones left out so no line starts or ends with a comma.
QString joined(const QStringList& parts) {
    QStringList kept;
    for (const QString& p : parts)
        if (!p.trimmed().isEmpty()) kept << p.trimmed();
    return kept.join(QStringLiteral(", "));
}
} // namespace

QComboBox* newExportCriterionBox(QWidget* parent, const QString& objectName) {
    auto* box = new QComboBox(parent);
    box->setObjectName(objectName);
    box->addItems({QStringLiteral("Adobe reader (PDF)"), QStringLiteral("Принтер")});
    box->setCurrentIndex(-1);
    return box;
}

std::optional<ExportTarget> exportTarget(const QComboBox* box) {
    switch (box->currentIndex()) {
    case 0: return ExportTarget::Pdf;
    case 1: return ExportTarget::Printer;
    default: return std::nullopt;
    }
}

report::Report conclusionReport(const Conclusion& record, const ActiveUser& user, const QDateTime& printedAt) {
    report::Report r;
    r.setHeaderHtml(
        QStringLiteral("<p align=\"center\">%1<br>%2</p>"
                       "<p>Раздел: <br>%3</p>"
                       "<p align=\"center\" style=\"font-family:'DejaVu Serif'\"><b>РЕЗУЛЬТАТЫ ФАРМАКОГЕНЕТИЧЕСКОГО "
                       "ИССЛЕДОВАНИЯ</b></p>")
            .arg(html(joined({user.work_place, user.adress_uchr, user.phone_work})), html(joined({user.obl_fed, user.town})),
                 html(record.section)));
    QString body = QStringLiteral("<p><b>%1</b></p>").arg(html(record.testName));
    const std::pair<const char*, QString> lines[] = {
        {"Ф.И.О. пациента: ", record.fioPatient},
        {"Дополнительные данные: ", record.patientData},
        {"ФИО врача  (адрес учреждения): ", record.fioVrach},
        {"Дата взятия анализа: ", formatShortDate(record.sampleDate)},
    };
    for (const auto& [label, value] : lines)
        body += QStringLiteral("<p>%1%2</p>").arg(html(QString::fromUtf8(label)), html(value));
    body += QStringLiteral("<p><b>Для расчета использованы:</b></p><p>%1</p>").arg(html(record.analysisData.trimmed()));
    body += QStringLiteral("<p><b>Заключение:</b></p><p align=\"justify\">%1</p>").arg(html(record.conclusion));
    const QList<Executor> executors = printedExecutors(record.executors);
    if (!executors.isEmpty()) body += QStringLiteral("<p>&nbsp;</p>");
    for (const Executor& e : executors)
        body += report::leftRight(html(e.title), html(e.name));
    r.setBodyHtml(body);
    r.setFooterHtml(report::leftRight(html(report::dateTimeText(printedAt)), QStringLiteral("Medorin")));
    report::PdfProperties pdf;
    pdf.title = QStringLiteral("Фармакогенетическое тестирование");
    pdf.author = QStringLiteral("Medorin");
    r.setPdfProperties(pdf);
    return r;
}

void printActiveConclusion(Session& session, ExportTarget target, QWidget* parent) {
    const std::optional<Conclusion> record = ConclusionArchive(session.db()).active();
    if (!record) {
        ui::prompts().notice(QStringLiteral("Нет данных для печати/экспорта"), ui::NoticeColor::Red);
        return;
    }
    const report::Report r = conclusionReport(*record, session.user(), QDateTime::currentDateTime());
    if (target == ExportTarget::Printer) {
        report::printDirect(r);
        return;
    }
    QString path = ui::prompts().saveFile(parent, QStringLiteral("Сохранить как"), QStringLiteral("Adobe reader (*.pdf)"),
                                          session.home().path());
    if (path.isEmpty()) return;
    if (!path.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive)) path += QStringLiteral(".pdf");
    report::writePdf(r, path);
    report::showDocument(path, parent);
}

} // namespace medorin::pgx
