#include "HeapProbe.h"
#include "ModalScript.h"
#include "WalletFixture.h"
#include "WindowProbe.h"

#include "wallet/EnterPassword.h"
#include "wallet/ImportDialog.h"
#include "wallet/WalletMain.h"

#include <QAction>
#include <QCoreApplication>
#include <QLineEdit>
#include <QTest>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>

using namespace kox::test;

namespace {

// Thirty-two characters, none of them twice, more than the room Qt keeps for a password. The
// literal sits in read-only memory, where the probe does not look; the tests never copy it
// whole anywhere else, but type it key by key, as a user would.
constexpr char phrase[] = "Qz8Rw2Ty6Ux4Vm1Kp9Ln3Jb7Hc5Gd0Fs";
static_assert(sizeof(phrase) == 33);
// Eight characters in a row are a trace: a part of a phrase gives away most of it.
constexpr std::size_t shortestTrace = 8;

std::vector<SecretTrace> tracesOfThePhrase()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    return findSecretTraces(phrase, shortestTrace);
}

void typeKeys(QLineEdit& field, char const* keys, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i)
        QTest::keyClick(&field, keys[i]);
}

// Types the phrase into the dialog's pass-phrase field; with corrections, a few keys go wrong
// on the way and are taken back.
void typePhrase(QWidget& dialog, bool corrections)
{
    auto* field = dialog.findChild<QLineEdit*>("passwordInput");
    ASSERT_NE(field, nullptr);
    if (!corrections) {
        typeKeys(*field, phrase, 32);
        return;
    }
    typeKeys(*field, phrase, 20);
    typeKeys(*field, "xyz", 3);
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(field, Qt::Key_Backspace);
    typeKeys(*field, phrase + 20, 12);
    QTest::keyClick(field, Qt::Key_Home);
    QTest::keyClick(field, Qt::Key_End);
}

bool isThePhrase(SecureString const& text)
{
    return text.size() == 32 && std::equal(text.begin(), text.end(), phrase);
}

ModalScript::Step typeAndAccept()
{
    return [](QWidget* dialog) {
        typePhrase(*dialog, false);
        static_cast<QDialog*>(dialog)->accept();
    };
}

} // namespace

TEST(HeapProbe, FindsASecretLeftAsUtf16OrUtf8InUseOrFreed)
{
    // A secret of its own, so that what this test leaves behind is no trace for the others.
    static constexpr char planted[] = "aB3cD4eF5gH6iJ7kL8mN9oP0qR1sT2uV";
    auto const tracesOf = [](bool utf16) {
        std::vector<SecretTrace> const found = findSecretTraces(planted, shortestTrace);
        return std::count_if(found.begin(), found.end(), [&](SecretTrace const& t) { return t.utf16 == utf16; });
    };
    ASSERT_EQ(findSecretTraces(planted, shortestTrace).size(), 0u);

    auto* wide = new QString(QString::fromLatin1(planted));
    auto* narrow = new std::string(planted);
    EXPECT_GE(tracesOf(true), 1);
    EXPECT_GE(tracesOf(false), 1);
    // Freed unwiped, the characters are still there, all but the few the allocator reuses.
    delete wide;
    delete narrow;
    EXPECT_GE(tracesOf(true), 1);
    EXPECT_GE(tracesOf(false), 1);
}

TEST(PassPhraseTraces, NoneIsLeftOnceThePassPhraseDialogIsGone)
{
    ASSERT_EQ(tracesOfThePhrase().size(), 0u) << describe(tracesOfThePhrase());
    struct Case {
        char const* what;
        bool corrections;
        bool accepted;
    };
    Case const cases[] = {
        {"typed and accepted", false, true},
        {"typed with corrections and accepted", true, true},
        {"typed and cancelled", false, false},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        auto* dialog = new EnterPassword(nullptr, false);
        dialog->show();
        typePhrase(*dialog, c.corrections);
        if (c.accepted) {
            SecureString const typed = dialog->passPhrase();
            EXPECT_TRUE(isThePhrase(typed));
            dialog->accept();
        } else {
            dialog->reject();
        }
        delete dialog;
        std::vector<SecretTrace> const traces = tracesOfThePhrase();
        EXPECT_TRUE(traces.empty()) << describe(traces);
    }
}

TEST(PassPhraseTraces, TheImportDialogWipesItsKeyFieldToo)
{
    // Masked, so that only the field's own buffer holds the text: a shown text is laid out in
    // buffers of Qt's that no program reaches.
    auto* dialog = new ImportDialog(nullptr);
    auto* field = dialog->findChild<QLineEdit*>("keyInput");
    ASSERT_NE(field, nullptr);
    field->setEchoMode(QLineEdit::Password);
    dialog->show();
    typeKeys(*field, phrase, 32);
    {
        SecureString const typed = dialog->keyText();
        EXPECT_TRUE(isThePhrase(typed));
    }
    dialog->accept();
    delete dialog;
    std::vector<SecretTrace> const traces = tracesOfThePhrase();
    EXPECT_TRUE(traces.empty()) << describe(traces);
}

namespace {

class PassPhraseTracesOfAWindow : public EncryptingWalletTest {};

} // namespace

TEST_F(PassPhraseTracesOfAWindow, NoneIsLeftAfterEncryptingAndUnlocking)
{
    writeStore(plainStore({testKey(1)}, 0));
    WalletMain window;
    {
        ModalScript encrypting({typeAndAccept(), typeAndAccept(), ModalScript::press(QMessageBox::Ok)});
        child<QAction>(window, "actionEncrypt_wallet")->trigger();
        ASSERT_EQ(encrypting.seen().size(), 3u);
        ASSERT_EQ(encrypting.seen()[2].text, "Your wallet file was successfully encrypted.");
    }
    std::vector<SecretTrace> traces = tracesOfThePhrase();
    EXPECT_TRUE(traces.empty()) << "after encrypting:\n" << describe(traces);

    {
        ModalScript unlocking({typeAndAccept()});
        ASSERT_EQ(window.keyStore().unlockMainAccount(), OperationResult::none);
        ASSERT_EQ(unlocking.seen().size(), 1u);
        window.keyStore().wipeUnlockedKey();
    }
    traces = tracesOfThePhrase();
    EXPECT_TRUE(traces.empty()) << "after unlocking:\n" << describe(traces);
}
