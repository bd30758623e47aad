/*
 * Splits settings text into raw lines, indexes the named values found in them, and edits by
 * touching only the lines concerned. The constructor fills lines_, keys_ and index_, and lookups
 * go through folded names. Set rewrites an existing value's line at once but only queues a new
 * value in its key; Text then joins the lines and slips the queued values in. Values and anchors
 * hold positions in lines_, so no line is inserted or erased after parsing.
 */
#include "platform/settingsfile.h"

#include "platform/intconv.h"

namespace {

const std::string_view kRoot = "Software\\Brovanta\\";
const std::string_view kUserHive = "HKEY_CURRENT_USER\\";

std::string Fold(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = AsciiLower(c);
    return out;
}

bool StartsFolded(std::string_view s, std::string_view prefix) {
    if (s.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (AsciiLower(s[i]) != AsciiLower(prefix[i])) return false;
    return true;
}

// Reads a quoted text at line[pos] (the opening quote); pos ends after the
// closing quote. None when the text does not close.
std::optional<std::string> Unquote(std::string_view line, size_t& pos) {
    if (pos >= line.size() || line[pos] != '"') return std::nullopt;
    std::string out;
    for (size_t i = pos + 1; i < line.size(); ++i) {
        const char c = line[i];
        if (c == '"') {
            pos = i + 1;
            return out;
        }
        // A backslash takes the next character with it, so \" does not close the text. Only n and
        // r have a meaning of their own; after any other escape the character stands for itself.
        if (c == '\\' && i + 1 < line.size()) {
            const char e = line[++i];
            out += e == 'n' ? '\n' : e == 'r' ? '\r' : e;
        } else {
            out += c;
        }
    }
    return std::nullopt;
}

// The line without its line break.
std::string_view Content(std::string_view raw) {
    if (!raw.empty() && raw.back() == '\n') raw.remove_suffix(1);
    if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
    return raw;
}

// The part of a section line naming a subkey below Software\Brovanta, with
// the length of the prefix in front of it; none for any other line.
std::optional<std::string_view> OwnSection(std::string_view content, size_t& prefixLength) {
    if (content.empty() || content[0] != '[') return std::nullopt;
    // The last bracket closes the section, so a subkey name may itself contain one.
    const size_t close = content.rfind(']');
    if (close == std::string_view::npos) return std::nullopt;
    std::string_view path = content.substr(1, close - 1);
    size_t skip = 0;
    if (StartsFolded(path, kUserHive)) skip = kUserHive.size();
    // The root alone names no subkey and gives none. With the hive in front, prefixLength is 18 +
    // 18 = 36, without it 18.
    if (!StartsFolded(path.substr(skip), kRoot) || path.size() <= skip + kRoot.size()) return std::nullopt;
    prefixLength = skip + kRoot.size();
    return path.substr(prefixLength);
}

}  // namespace

std::string QuoteSettingText(std::string_view s) {
    std::string out = "\"";
    for (char c : s) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '"': out += "\\\""; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        default: out += c;
        }
    }
    return out + '"';
}

TSettingsFile::TKey& TSettingsFile::KeyFor(std::string_view name) {
    // The index entry takes the size before the push, which is the new key's position. The
    // reference returned holds only until another key is added.
    auto [it, added] = index_.try_emplace(Fold(name), keys_.size());
    if (added) keys_.push_back(TKey{std::string(name), {}, {}, {}, npos});
    return keys_[it->second];
}

TSettingsFile::TSettingsFile(std::string_view text) {
    for (size_t at = 0; at < text.size();) {
        const size_t nl = text.find('\n', at);
        const size_t end = nl == std::string_view::npos ? text.size() : nl + 1;
        // Each piece keeps its line break, so the joined pieces give the text back exactly and no
        // Raw is empty here; the loop below relies on that when it calls back().
        lines_.push_back(TLine{std::string(text.substr(at, end - at)), -1});
        at = end;
    }
    for (const TLine& l : lines_)
        if (l.Raw.back() == '\n') {
            // The first line that has a break decides the line ending of everything added later.
            eol_ = l.Raw.size() > 1 && l.Raw[l.Raw.size() - 2] == '\r' ? "\r\n" : "\n";
            break;
        }

    TKey* key = nullptr;
    TVal* val = nullptr;  // the value whose continuation lines follow
    bool more = false;    // the line before ends in a backslash: this one continues it
    bool prefixTaken = false;
    for (size_t i = 0; i < lines_.size(); ++i) {
        std::string_view line = Content(lines_[i].Raw);
        // The byte order mark is skipped for parsing only; Raw keeps it.
        if (i == 0 && line.substr(0, 3) == "\xEF\xBB\xBF") line.remove_prefix(3);
        if (more) {
            // Continuation lines are passed over even when they belong to no value of ours, or
            // their data could be taken for a section or a value.
            more = !line.empty() && line.back() == '\\';
            if (val) {
                ++val->Lines;
                // A new value must go after the last continuation line, not between the lines of
                // this one.
                key->Anchor = i;
            }
            continue;
        }
        val = nullptr;
        if (line.empty() || line[0] == ';') continue;
        if (line[0] == '[') {
            // Until one of our sections begins again, values are ignored.
            key = nullptr;
            size_t prefixLength = 0;
            if (std::optional<std::string_view> sub = OwnSection(line, prefixLength)) {
                if (!prefixTaken) prefix_ = std::string(line.substr(1, prefixLength));
                prefixTaken = true;
                // A section given twice leads to the same key, and its anchor moves on to the
                // later place.
                key = &KeyFor(*sub);
                key->Anchor = i;
            }
            continue;
        }
        // A value: "name"=data or @=data. Data that is not a quoted text
        // and ends in a backslash goes on over the next lines.
        size_t pos = 0;
        std::optional<std::string> name;
        if (line[0] == '"') name = Unquote(line, pos);
        else if (line[0] == '@') pos = 1;
        else continue;
        if ((line[0] == '"' && !name) || pos >= line.size() || line[pos] != '=') continue;
        ++pos;
        const bool quoted = pos < line.size() && line[pos] == '"';
        TVal v;
        if (quoted) {
            std::optional<std::string> unquoted = Unquote(line, pos);
            if (!unquoted) continue;
            v.Text = std::move(*unquoted);
        } else {
            v.IsString = false;
            // Set before the test for a key and a name, so that the continuation lines of a
            // foreign or default value are skipped too.
            more = line.back() == '\\';
        }
        if (!key || !name) continue;
        v.Name = std::move(*name);
        v.Line = i;
        v.Lines = 1;
        key->Anchor = i;
        auto [it, added] = key->Index.try_emplace(Fold(v.Name), key->Vals.size());
        if (added) {
            key->Vals.push_back(std::move(v));
        } else {
            // A name given again: the later value counts, under the first spelling.
            v.Name = std::move(key->Vals[it->second].Name);
            // The position comes from the later value as well, so Set rewrites the line that
            // counts and leaves the earlier one alone.
            key->Vals[it->second] = std::move(v);
        }
        val = &key->Vals[it->second];
    }
    if (more) {
        openAtEnd_ = true;
        if (val) val->OpenAtEnd = true;
    }
}

std::optional<std::string> TSettingsFile::Get(std::string_view subkey, std::string_view name) const {
    const auto k = index_.find(Fold(subkey));
    if (k == index_.end()) return std::nullopt;
    const TKey& key = keys_[k->second];
    const auto v = key.Index.find(Fold(name));
    if (v == key.Index.end() || !key.Vals[v->second].IsString) return std::nullopt;
    return key.Vals[v->second].Text;
}

size_t TSettingsFile::ValueCount(std::string_view subkey) const {
    const auto k = index_.find(Fold(subkey));
    return k == index_.end() ? 0 : keys_[k->second].Vals.size();
}

bool TSettingsFile::Set(std::string_view subkey, std::string_view name, std::string_view text) {
    if (subkey.empty() || subkey.find_first_of("\r\n") != std::string_view::npos) return false;
    // Asked before KeyFor, which adds the key when it is missing.
    const bool newKey = index_.find(Fold(subkey)) == index_.end();
    TKey& key = KeyFor(subkey);
    const size_t k = size_t(&key - keys_.data());
    if (newKey) newKeys_.push_back(k);
    auto [it, added] = key.Index.try_emplace(Fold(name), key.Vals.size());
    if (added) {
        key.Vals.push_back(TVal{std::string(name), true, std::string(text)});
        key.Added.push_back(it->second);
        // Text writes the queued values after this line. A new section has no anchor and is
        // written through newKeys_ instead.
        if (key.Anchor != npos) lines_[key.Anchor].AddedKey = int(k);
        return true;
    }
    TVal& v = key.Vals[it->second];
    if (v.IsString && v.Text == text) return true;
    v.IsString = true;
    v.Text = std::string(text);
    // A value added since the file was read has no line yet; Text takes its new text from the key.
    if (v.Line == npos) return true;
    // The value's own line keeps its name as written; its data and any
    // continuation lines give way to the quoted text.
    std::string& first = lines_[v.Line].Raw;
    size_t pos = 0;
    if (!Unquote(first, pos)) pos = 0;  // not reached: the line parsed as this value
    const std::string_view last = lines_[v.Line + v.Lines - 1].Raw;
    const std::string_view lastContent = Content(last);
    // A copy, because for a value of one line last is a view of the string overwritten next.
    const std::string lineBreak(last.substr(lastContent.size()));
    // The part kept runs through the equals sign: for "Width"=dword:00000190, pos is 7, the first
    // 8 characters stay, and the text 400 gives "Width"="400".
    first = first.substr(0, pos + 1) + QuoteSettingText(text) + lineBreak;
    // Emptied, not erased: the positions held by other values stay right, and the key's anchor may
    // be one of these lines.
    for (size_t i = v.Line + 1; i < v.Line + v.Lines; ++i) lines_[i].Raw.clear();
    v.Lines = 1;
    // The quoted text does not continue, so nothing at the end of the file is left open any more.
    if (v.OpenAtEnd) openAtEnd_ = v.OpenAtEnd = false;
    return true;
}

void TSettingsFile::AddLines(std::string& out, const TKey& key) const {
    for (size_t i : key.Added) {
        // Needed when the line before is the file's last and has no line break.
        if (!out.empty() && out.back() != '\n') out += eol_;
        out += QuoteSettingText(key.Vals[i].Name);
        out += '=';
        out += QuoteSettingText(key.Vals[i].Text);
        out += eol_;
    }
}

std::string TSettingsFile::Text() const {
    std::string out;
    size_t size = 0;
    for (const TLine& l : lines_) size += l.Raw.size();
    out.reserve(size);
    // Before lines after the file's last one: its line break, and a line
    // between when a value is left open there (it would take them in).
    bool closed = false;
    const auto close = [&] {
        if (!out.empty() && out.back() != '\n') out += eol_;
        if (openAtEnd_) out += eol_;
        closed = true;
    };
    for (size_t i = 0; i < lines_.size(); ++i) {
        out += lines_[i].Raw;
        if (lines_[i].AddedKey < 0) continue;
        // Only the last line needs closing; a value left open there would otherwise swallow the
        // first line added.
        if (i + 1 == lines_.size()) close();
        AddLines(out, keys_[size_t(lines_[i].AddedKey)]);
    }
    // With nothing set, the loop has copied each line unchanged, so the result is the text that
    // was read.
    if (newKeys_.empty()) return out;
    if (lines_.empty()) out += "; Brovanta settings" + eol_;
    else if (!closed) close();
    for (size_t k : newKeys_) {
        out += eol_;
        out += '[';
        out += prefix_;
        out += keys_[k].Name;
        out += ']';
        out += eol_;
        AddLines(out, keys_[k]);
    }
    return out;
}

std::vector<TSettingsFile::TValue> TSettingsFile::Values() const {
    std::vector<TValue> out;
    for (const TKey& key : keys_)
        for (const TVal& v : key.Vals)
            if (v.IsString) out.push_back(TValue{key.Name, v.Name, v.Text});
    return out;
}
