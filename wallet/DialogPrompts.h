#pragma once

#include "wallet/core/KeyStorePrompts.h"

class QWidget;

// The key store's questions asked with the wallet's dialogs: the pass-phrase dialog and the busy
// indicator over the window, the first run's import dialog, a message box for what it tells.
class DialogPrompts : public KeyStorePrompts {
public:
    explicit DialogPrompts(QWidget* window) : window_(window) {}

    bool askPassPhrase(SecureString& passPhrase) override;
    bool askNewPassPhrase(SecureString& passPhrase, SecureString& confirmation, PassPhraseCheck const& check) override;
    std::optional<OperationResult> askKeyToImport(KeyAttempt const& attempt) override;
    void tell(OperationResult const& message) override;
    void whileBusy(QString const& what, std::function<void()> const& work) override;

private:
    QWidget* window_;
};
