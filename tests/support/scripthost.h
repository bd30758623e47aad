#pragma once
// The part of a test host that the core and the window tests share: the
// questions are answered from a script (No once it runs out), and every
// message, question and error is recorded as the list type the tests
// compare (std::vector<std::string> in the core, QStringList in windows).
#include <deque>
#include <string>
#include <type_traits>

template <class Base, class TTexts>
class TScriptHostOn : public Base {
public:
    TTexts Messages, Questions, Errors;
    std::deque<bool> Answers;

    void ShowMessage(const std::string& text) override { Messages.push_back(Text(text)); }
    bool AskYesNo(const std::string& text) override {
        Questions.push_back(Text(text));
        if (Answers.empty()) return false;
        const bool a = Answers.front();
        Answers.pop_front();
        return a;
    }
    void ShowError(const std::string& text) override { Errors.push_back(Text(text)); }

protected:
    static typename TTexts::value_type Text(const std::string& text) {
        using T = typename TTexts::value_type;
        if constexpr (std::is_same_v<T, std::string>) return text;
        else return T::fromStdString(text);
    }
};
