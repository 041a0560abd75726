#include "Platform/rtl/Exception.h"
#include "Platform/rtl/ScopeGuard.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <stdexcept>

namespace {

// The failures a guard handed on, by their texts.
class ScopeGuardTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetScopeGuardFailureHandler([this](std::exception_ptr error) {
            try {
                std::rethrow_exception(error);
            } catch (const Exception &e) {
                reported << e.Message();
            } catch (const std::exception &e) {
                reported << QString::fromUtf8(e.what());
            } catch (...) {
                reported << QStringLiteral("?");
            }
        });
    }
    void TearDown() override { SetScopeGuardFailureHandler(nullptr); }
    QStringList reported;
};

} // namespace

// A closing step that raises reaches the handler, whether the scope ends normally or while another
// exception unwinds it; the scope's own exception goes on, and the program with it.
TEST_F(ScopeGuardTest, AStepThatRaisesIsReportedAndTheScopeEndsAsItWould)
{
    int ran = 0;
    {
        const auto g = ScopeGuard([&] {
            ++ran;
            throw Exception(QStringLiteral("the after-step failed"));
        });
    }
    EXPECT_EQ(ran, 1);
    EXPECT_EQ(reported, QStringList{QStringLiteral("the after-step failed")});

    reported.clear();
    try {
        const auto g = ScopeGuard([&] {
            ++ran;
            throw std::runtime_error("the mail was not sent");
        });
        throw Exception(QStringLiteral("the activity failed"));
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("the activity failed"));
    }
    EXPECT_EQ(ran, 2);
    EXPECT_EQ(reported, QStringList{QStringLiteral("the mail was not sent")});

    reported.clear();
    {
        auto g = ScopeGuard([&] { ++ran; });
        g.dismiss();
    }
    EXPECT_EQ(ran, 2);
    RunClosingStep([] { throw 7; });
    EXPECT_EQ(reported, QStringList{QStringLiteral("?")});
}

// Without a handler the failure is only logged; EAbort not even that.
TEST_F(ScopeGuardTest, WithoutAHandlerTheFailureIsLogged)
{
    SetScopeGuardFailureHandler(nullptr);
    RunClosingStep([] { throw Exception(QStringLiteral("logged")); });
    RunClosingStep([] { Abort(); });
    EXPECT_TRUE(reported.isEmpty());
}
