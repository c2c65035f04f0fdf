/*
 * Tests FindHelpPage, given a program's bin folder, against temporary install layouts. A copy
 * under share/ovento-recorder beside bin wins over one in bin itself, a folder named help.htm does
 * not count, and an empty folder argument finds nothing. A last test points it at the built
 * program's folder, named by the OVENTO_RECORDER environment variable, and checks the page's
 * title.
 */
#include "platform/HelpPage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace ovento;

namespace {

// One parameter case: which copies to create under a temporary prefix, and which path, if any,
// FindHelpPage must return.
struct HelpLayout
{
    const char* name;
    bool installedCopy; // <prefix>/share/ovento-recorder/help.htm
    bool besideCopy;    // <prefix>/bin/help.htm
    bool besideIsFolder;
    const char* expected; // relative to the prefix; empty: not found
};

// Creates parent folders and a tiny page; an ASSERT failing inside this void helper returns only
// from the helper, not from the calling test.
void WritePage(const QString& path)
{
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile page(path);
    ASSERT_TRUE(page.open(QIODevice::WriteOnly));
    page.write("<html></html>");
}

class HelpPageLayouts : public ::testing::TestWithParam<HelpLayout>
{};

} // namespace

TEST_P(HelpPageLayouts, FindsThePageOfThisLayout)
{
    const HelpLayout& layout = GetParam();
    QTemporaryDir prefix;
    const QString bin = prefix.path() + "/bin";
    ASSERT_TRUE(QDir().mkpath(bin));
    if (layout.installedCopy)
        WritePage(prefix.path() + "/share/ovento-recorder/help.htm");
    if (layout.besideCopy)
        WritePage(bin + "/help.htm");
    if (layout.besideIsFolder) {
        ASSERT_TRUE(QDir().mkpath(bin + "/help.htm"));
    }

    // The expected path is canonical, so FindHelpPage must return a resolved path; an empty
    // expected string means it must find nothing.
    const QString expected = *layout.expected
                                 ? QFileInfo(prefix.path() + layout.expected).canonicalFilePath()
                                 : QString();
    EXPECT_EQ(FindHelpPage(bin), expected);
}

INSTANTIATE_TEST_SUITE_P(HelpPage, HelpPageLayouts,
                         ::testing::Values(HelpLayout{"Installed", true, false, false,
                                                      "/share/ovento-recorder/help.htm"},
                                           HelpLayout{"BuildTree", false, true, false,
                                                      "/bin/help.htm"},
                                           HelpLayout{"InstalledWins", true, true, false,
                                                      "/share/ovento-recorder/help.htm"},
                                           HelpLayout{"Neither", false, false, false, ""},
                                           HelpLayout{"FolderIsNoPage", false, false, true, ""}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(HelpPage, NoProgramFolderFindsNothing)
{
    EXPECT_TRUE(FindHelpPage(QString()).isEmpty()) << "an empty folder is not the current one";
}

TEST(HelpPage, TheBuiltProgramFindsTheRealPage)
{
    const QString program = qEnvironmentVariable("OVENTO_RECORDER");
    ASSERT_FALSE(program.isEmpty());
    const QString path = FindHelpPage(QFileInfo(program).absolutePath());
    ASSERT_FALSE(path.isEmpty()) << "the build puts the help page beside the program";
    QFile page(path);
    ASSERT_TRUE(page.open(QIODevice::ReadOnly));
    EXPECT_TRUE(page.readAll().contains("<title>Ovento Recorder Help</title>"));
}
