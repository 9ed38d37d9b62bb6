#include "consult/print/form313report.h"

#include <QFont>

namespace medorin::consult {

namespace {

QString html(const QString& text) { return report::plainToHtml(text); }

// A value written over its line: underlined and, when short, filled up to the line's length.
QString overLine(const QString& value, int length) {
    QString filled = html(value);
    for (int i = int(value.size()); i < length; ++i) filled += QStringLiteral("&nbsp;");
    return QStringLiteral("<u>") + filled + QStringLiteral("</u>");
}

QString marked(const QString& text, bool underlined) {
    return underlined ? QStringLiteral("<u>") + html(text) + QStringLiteral("</u>") : html(text);
}

QString paragraph(const QString& inner, const char* align = "left") {
    return QStringLiteral("<p align=\"%1\" style=\"margin:0\">").arg(QLatin1String(align)) + inner +
           QStringLiteral("</p>");
}

QString lines(const QStringList& texts, const char* align) {
    QString out;
    for (const QString& t : texts) out += paragraph(t.isEmpty() ? QStringLiteral("&nbsp;") : html(t), align);
    return out;
}

} // namespace

QString form313DateText(const QDate& date) {
    return QStringLiteral("\"%1\" %2 %3 г.").arg(date.day()).arg(report::monthName(date.month())).arg(date.year());
}

report::Report form313Report(const Consultation& c, const Form313Signer& signer, const QDateTime& printed) {
    report::Report r;
    r.setDefaultFont(QFont(QStringLiteral("Arial"), 10));

    const QStringList right{QStringLiteral("Приложение N 4"),       QStringLiteral("УТВЕРЖДЕНО"),
                            QStringLiteral("приказом Минздрава России"), QStringLiteral("от 22.10.2003 г. N 494"),
                            QString(),                                QStringLiteral("Медицинская документация"),
                            QStringLiteral("Форма N 313/у"),          QStringLiteral("Утверждена приказом"),
                            QStringLiteral("Минздрава России"),       QStringLiteral("от 22.10.2003 г. N 494")};
    QString left = lines({QStringLiteral("  Министерство здравоохранения"), QStringLiteral("Российской Федерации"),
                          QString(), QString()},
                         "left");
    left += paragraph(signer.workPlace.trimmed().isEmpty() ? QStringLiteral("___________________________")
                                                            : overLine(signer.workPlace, 27));
    left += paragraph(QStringLiteral("наименование учреждения"));
    QString header = QStringLiteral("<table width=\"100%\" cellspacing=\"0\" cellpadding=\"0\"><tr><td valign=\"top\">") +
                     left + QStringLiteral("</td><td valign=\"top\">") + lines(right, "right") +
                     QStringLiteral("</td></tr></table>");
    header += paragraph(QStringLiteral("<b>") + marked(QStringLiteral("КАРТА ЭКСПЕРТНОЙ ОЦЕНКИ КАЧЕСТВА ФАРМАКОТЕРАПИИ,"),
                                                        c.regim == u"kf") +
                            QStringLiteral("</b>"),
                        "center");
    header += paragraph(QStringLiteral("<b>") + marked(QStringLiteral("ПРОТОКОЛ КОНСУЛЬТАЦИИ"), c.regim == u"pk") +
                            QStringLiteral("</b>"),
                        "center");
    header += paragraph(html(QStringLiteral("(нужное подчеркнуть)")), "center");
    r.setHeaderHtml(header);

    QString b;
    b += paragraph(QStringLiteral("Ф.И.О.: ") + overLine(c.fio, 60));
    b += paragraph(QStringLiteral("Возраст: ") + overLine(c.vogr, 6) + QStringLiteral(" Пол: ") + overLine(c.sex, 8) +
                   html(QStringLiteral("   Дата рождения:_________________________")));
    b += paragraph(html(QStringLiteral("Место проведения            экспертизы             (консультации):")));
    b += paragraph(marked(QStringLiteral("амбулаторно-поликлиническое учреждение - 1"), c.job == u"p") +
                   QStringLiteral(", ") + marked(QStringLiteral("стационар - 2"), c.job == u"s"));
    b += paragraph(html(QStringLiteral("N истории болезни (с указанием профиля отделения) ")) +
                   overLine(c.numb_hist + QStringLiteral(" (") + c.profil + u')', 20));
    b += paragraph(html(QStringLiteral("Обращение  по  данному  заболеванию в текущем году: ")) +
                   marked(QStringLiteral("первичное - 1"), c.obrah == u"0") + QStringLiteral(", ") +
                   marked(QStringLiteral("повторное - 2"), c.obrah == u"1"));
    b += paragraph(html(QStringLiteral("Госпитализация    по   данному   заболеванию   в   текущем   году: ")) +
                   marked(QStringLiteral("первичная - 1, "), c.gosp == u"0") +
                   marked(QStringLiteral("повторная - 2"), c.gosp == u"1"));
    b += paragraph(html(QStringLiteral("Диагноз заключительный (клинический): ")) + overLine(c.ds, 31));
    b += paragraph(html(QStringLiteral("Код по МКБ-10 ")) + overLine(c.mkb, 21));
    b += paragraph(html(QStringLiteral("Особенности объективного     статуса,    клинико-лабораторных    и")));
    b += paragraph(html(QStringLiteral("инструментальных исследований:")));
    b += paragraph(html(c.osob));
    b += paragraph(QStringLiteral("&nbsp;"));
    b += paragraph(html(QStringLiteral("Оценка качества фармакотерапии:")));

    static const char16_t* const indicators[] = {
        u"1. Соответствие стандартам и протоколам",
        u"2. Рациональность выбора базового лекарственного средства (ЛС)",
        u"3. Рациональность выбора комбинации ЛС",
        u"4. Адекватность дозового режима",
        u"5. Адекватность курсового режима",
        u"6. Наличие нежелательных побочных реакций",
        u"7. Мероприятия, проводимые предупреждению прогнозируемых НПР",
        u"8. Оценка эффективности проводимой фармакотерапии лечащим врачом (клиническая эффективность, сроки "
        u"проведения необходимого комплекса диагностических и лабораторных исследований)"};
    b += QStringLiteral("<table width=\"100%\" border=\"1\" cellspacing=\"0\" cellpadding=\"2\" "
                        "style=\"border-collapse:collapse\"><tr><th width=\"70%\">Наименование показателей</th>"
                        "<th>Да</th><th>Нет</th><th>Не в полной<br>мере</th></tr>");
    for (int i = 0; i < 8; ++i) {
        const QString& v = c.v[size_t(i)];
        auto cell = [&](const char* code) {
            return QStringLiteral("<td align=\"center\">") + (v == QLatin1String(code) ? QStringLiteral("<b>+</b>")
                                                                                       : QStringLiteral("&nbsp;")) +
                   QStringLiteral("</td>");
        };
        b += QStringLiteral("<tr><td>") + html(QString::fromUtf16(indicators[i])) + QStringLiteral("</td>") +
             cell("1") + cell("0") + cell("2") + QStringLiteral("</tr>");
    }
    b += QStringLiteral("</table>");
    b += paragraph(QStringLiteral("&nbsp;"));
    b += paragraph(html(QStringLiteral("Заключение: Проводимая  фармакотерапия:")));
    b += paragraph(marked(QStringLiteral("1 - коррекции  не требует,"), c.korr == u"0"));
    b += paragraph(marked(QStringLiteral("2 -  требует  частичной  коррекции,"), c.korr == u"1"));
    b += paragraph(marked(QStringLiteral("3 - требуется изменение схемы лечения"), c.korr == u"2"));
    b += paragraph(QStringLiteral("&nbsp;"));
    b += paragraph(html(QStringLiteral("Рекомендации (для протокола консультации):")));
    b += paragraph(html(c.rekom));
    b += paragraph(QStringLiteral("&nbsp;"));
    b += paragraph(html(QStringLiteral("Врач - клинический фармаколог: ") + signer.physician));
    b += paragraph(html(QStringLiteral("_____________________")), "right");
    b += paragraph(html(QStringLiteral("Подпись")), "right");
    b += paragraph(QStringLiteral("<u>") + html(form313DateText(c.date_kons)) + QStringLiteral("</u>"));
    r.setBodyHtml(b);

    r.setFooterHtml(report::leftRight(QStringLiteral("Medorin"), html(report::dateTimeText(printed))));
    return r;
}

} // namespace medorin::consult
