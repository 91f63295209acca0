/*
 * Tests how desktop_motion decides whether the desktop asks for reduced motion. portalAsksToReduce
 * and gnomeAsksToReduce each read a program's printed output and give true, false, or nullopt when
 * the text is not in their form. desktopAsksToReduce runs gdbus and then gsettings through an
 * injected ProcessRunner; here that runner is a coroutine that plays a script and records each
 * program and its arguments.
 */
#include "platform/desktop_motion_preference.h"

#include "platform/errors.h"

#include "support/run_task.h"

#include <gtest/gtest.h>

#include <QMap>

#include <optional>
#include <string>

namespace lunveris {
namespace {

using namespace Qt::StringLiterals;
using desktop_motion::desktopAsksToReduce;
using desktop_motion::gnomeAsksToReduce;
using desktop_motion::portalAsksToReduce;

// The same output goes to both readers, and each must give nullopt for the other's form.
struct AnswerCase {
    const char *name;
    QByteArray output;
    std::optional<bool> portal;
    std::optional<bool> gnome;
};

class DesktopMotionAnswerTest : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(DesktopMotionAnswerTest, ReadsWhatTheProgramPrinted)
{
    EXPECT_EQ(portalAsksToReduce(GetParam().output), GetParam().portal);
    EXPECT_EQ(gnomeAsksToReduce(GetParam().output), GetParam().gnome);
}

// The portal value 1 is the only one that reduces: 0 and an unknown 7 read as false, while a
// non-integer or a missing number read as nothing. A "false" for enable-animations means reduce.
INSTANTIATE_TEST_SUITE_P(
    Outputs, DesktopMotionAnswerTest,
    ::testing::Values(AnswerCase{"PortalReduce", "(<<uint32 1>>,)\n", true, std::nullopt},
                      AnswerCase{"PortalReadOneReduce", "(<uint32 1>,)\n", true, std::nullopt},
                      AnswerCase{"PortalNoPreference", "(<<uint32 0>>,)\n", false, std::nullopt},
                      AnswerCase{"PortalUnknownValue", "(<<uint32 7>>,)\n", false, std::nullopt},
                      AnswerCase{"PortalOtherType", "(<<'reduce'>>,)\n", std::nullopt, std::nullopt},
                      AnswerCase{"PortalNoDigits", "(<<uint32 >>,)\n", std::nullopt, std::nullopt},
                      AnswerCase{"GnomeAnimationsOff", "false\n", std::nullopt, true},
                      AnswerCase{"GnomeAnimationsOn", "true\n", std::nullopt, false},
                      AnswerCase{"Empty", "", std::nullopt, std::nullopt},
                      AnswerCase{"Other", "No such key \"enable-animations\"\n", std::nullopt, std::nullopt}),
    [](const ::testing::TestParamInfo<AnswerCase> &info) { return std::string(info.param.name); });

/// What a scripted program does: print an answer with an exit code, or fail to run.
struct ScriptedProgram {
    // nullopt makes the runner throw IoError, as if the program could not be started.
    std::optional<QByteArray> output;
    int exitCode = 0;
};

struct SourcesCase {
    const char *name;
    ScriptedProgram gdbus;
    ScriptedProgram gsettings;
    bool reduces;
    // The programs expected to be run, in order.
    QStringList asked;
};

class DesktopMotionSourcesTest : public ::testing::TestWithParam<SourcesCase> {};

TEST_P(DesktopMotionSourcesTest, EitherSourceAskingToReduceIsEnoughAndFailuresSayNothing)
{
    const SourcesCase &row = GetParam();
    QStringList asked;
    QList<QStringList> arguments;
    const ProcessRunner run = [&](QString program, QStringList args,
                                  QMap<QString, QString>) -> QCoro::Task<ProcessResult> {
        asked.append(program);
        arguments.append(args);
        // Any program other than gdbus gets the gsettings script.
        const ScriptedProgram &script = program == u"gdbus"_s ? row.gdbus : row.gsettings;
        if (!script.output) {
            throw IoError(u"The program could not be started."_s);
        }
        co_return ProcessResult{script.exitCode, *script.output};
    };
    EXPECT_EQ(test::runTask(desktopAsksToReduce(run)), row.reduces);
    EXPECT_EQ(asked, row.asked);
    ASSERT_FALSE(arguments.isEmpty());
    // Only the last three gdbus arguments are checked: the Read method, the appearance namespace
    // and the reduced-motion key.
    EXPECT_EQ(arguments.front().mid(arguments.front().size() - 3),
              (QStringList{u"org.freedesktop.portal.Settings.Read"_s, u"org.freedesktop.appearance"_s,
                           u"reduced-motion"_s}));
    // gsettings is run only when the portal's answer did not settle the question.
    if (arguments.size() > 1) {
        EXPECT_EQ(arguments.at(1),
                  (QStringList{u"get"_s, u"org.gnome.desktop.interface"_s, u"enable-animations"_s}));
    }
}

const QStringList bothPrograms{u"gdbus"_s, u"gsettings"_s};

// A portal answer of reduce stops after gdbus; any other outcome goes on to gsettings. A non-zero
// exit makes gsettings' answer count for nothing: in GnomeFailsWithItsAnswer, "false" with exit
// code 1 still gives false.
INSTANTIATE_TEST_SUITE_P(
    Sources, DesktopMotionSourcesTest,
    ::testing::Values(
        SourcesCase{"PortalReduces", {"(<<uint32 1>>,)"}, {"true"}, true, {u"gdbus"_s}},
        SourcesCase{"PortalHasNoPreferenceGnomeAnimates", {"(<<uint32 0>>,)"}, {"true"}, false, bothPrograms},
        SourcesCase{
            "PortalHasNoPreferenceGnomeDoesNotAnimate", {"(<<uint32 0>>,)"}, {"false"}, true, bothPrograms},
        SourcesCase{"NoPortalGnomeDoesNotAnimate", {"", 1}, {"false"}, true, bothPrograms},
        SourcesCase{"NoPrograms", {std::nullopt}, {std::nullopt}, false, bothPrograms},
        SourcesCase{"GnomeFailsWithItsAnswer", {std::nullopt}, {"false", 1}, false, bothPrograms}),
    [](const ::testing::TestParamInfo<SourcesCase> &info) { return std::string(info.param.name); });

} // namespace
} // namespace lunveris
