// Showing a written document: the desktop's viewer, or the user told where the file is.
#include "office/report/showdocument.h"
#include "ui/scriptedprompts.h"

#include <gtest/gtest.h>

namespace medorin::report {
namespace {

TEST(ShowDocument, DesktopViewerOrWhereTheFileWasSaved) {
    ui::ScriptedPrompts prompts;
    EXPECT_TRUE(showDocument(QStringLiteral("a.xlsx")));
    prompts.desktopOpens = false;
    EXPECT_FALSE(showDocument(QStringLiteral("b.docx")));
    ASSERT_EQ(prompts.shown.size(), 3);
    EXPECT_EQ(prompts.texts(QStringLiteral("desktop")), QStringList({"a.xlsx", "b.docx"}));
    EXPECT_EQ(prompts.messages(), QStringList{QString::fromUtf16(kNoViewer) + QStringLiteral("b.docx")});
}

TEST(ShowDocument, ExcelStartsWhenWorkbooksCanBeWritten) {
    ui::ScriptedPrompts prompts;
    EXPECT_TRUE(excelStart(nullptr, true, false));
    EXPECT_TRUE(prompts.messages().isEmpty());
}

} // namespace
} // namespace medorin::report
