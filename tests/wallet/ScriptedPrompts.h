#pragma once

#include "wallet/core/KeyStorePrompts.h"

#include <deque>
#include <string>
#include <utility>
#include <vector>

namespace kox::test {

// Answers the key store from a script and writes down what it was asked, in order. A question
// with no answer left is cancelled; the first run offers key texts while there are any, then a
// new key; a new pass phrase that is refused is asked again with the next one. With nothing
// scripted, every question is cancelled.
class ScriptedPrompts : public KeyStorePrompts {
public:
    bool askPassPhrase(SecureString& passPhrase) override;
    bool askNewPassPhrase(SecureString& passPhrase, SecureString& confirmation, PassPhraseCheck const& check) override;
    std::optional<OperationResult> askKeyToImport(KeyAttempt const& attempt) override;
    void tell(OperationResult const& message) override;
    void whileBusy(QString const& what, std::function<void()> const& work) override;

    std::deque<std::string> passPhrases;
    std::deque<std::pair<std::string, std::string>> newPassPhrases;
    std::deque<std::string> keyTexts;
    std::vector<std::string> asked;
    std::vector<OperationResult> told;
};

} // namespace kox::test
