// brovanta-cli's help, manual page and bash completion, all made from the
// command table so that they never disagree with it.
#include <cstdio>
#include <string>

#include "cli/cli.h"
#include "cli/help.h"

namespace cli {

// This table feeds the usage text and the manual page only. main() recognises these options by its
// own comparisons and PrintBashCompletion spells them out, so a new one has to be added in all
// three places. A null second field means that the option takes no value.
const std::vector<TOption> kGlobalOptions = {
    {"--debug", nullptr, "captions as in the editor's Debug mode"},
    {"--yes", nullptr, "answer Yes to questions (default No)"},
    {"--any-length", nullptr,
     "load a whole demo however many blocks it has (info, dump, resave, fixtime, timeline); "
     "without it a demo stops at 32,501 blocks as in the editor"},
    {"--help", nullptr, "this help, or with a command the command's help"},
    {"--version", nullptr, "the version and the licence"},
};

// PrintMan takes this text apart by its columns: a status line has its digit in column 0 and its
// text from column 3, and a continuation line starts with three blanks. Keep that layout when
// editing it.
const char* const kExitText =
    "0  done\n"
    "1  an error: a file that cannot be read or written, a header line that is no number\n"
    "2  a usage error\n"
    "3  a demo did not load completely (a bad message, or more than 32,501 blocks without\n"
    "   --any-length), or a file tool stopped at a damaged block; with several files, any\n"
    "   one of them\n";

namespace {

// Wraps text at width, each line after the first indented by indent.
std::string Wrap(const std::string& text, size_t indent, size_t width = 78) {
    // Words gather in line, which moves to out when the next word would not fit. The first line
    // gets no padding, as the caller has already printed what stands before it, but its width is
    // reckoned with the indent all the same. A word too long for any line is kept whole on its
    // own.
    std::string out, line;
    size_t pos = 0;
    const std::string pad(indent, ' ');
    while (pos < text.size()) {
        size_t end = text.find(' ', pos);
        if (end == std::string::npos) end = text.size();
        const std::string word = text.substr(pos, end - pos);
        // With indent 20 and width 78 a line holds 58 characters of text. After 50 of them a word
        // of 7 still fits, as 50 + 1 + 7 is 58, while a word of 8 starts a new line.
        if (!line.empty() && line.size() + 1 + word.size() + indent > width) {
            out += line + "\n" + pad;
            line.clear();
        }
        line += (line.empty() ? "" : " ") + word;
        // For the last word end is the text's size, so pos passes it and the loop ends.
        pos = end + 1;
    }
    return out + line;
}

void PrintOptions(std::FILE* f, const std::vector<TOption>& options) {
    for (const TOption& o : options) {
        std::string head = std::string("  ") + o.Name + (o.Value ? std::string(" ") + o.Value : "");
        // The help starts in column 20. "  --debug" has 9 characters and gets 11 blanks; a head of
        // 20 or more would leave no blank before the help, so the help moves to the next line,
        // indented to the same column.
        if (head.size() < 20) head.resize(20, ' ');
        else head += "\n" + std::string(20, ' ');
        std::fprintf(f, "%s%s\n", head.c_str(), Wrap(o.Help, 20).c_str());
    }
}

}  // namespace

// The stream is the caller's choice: main() passes standard output when help was asked for and
// standard error when the command is missing.
void PrintUsage(std::FILE* f) {
    std::fputs(
        "usage: brovanta-cli [--debug] [--yes] COMMAND [OPTIONS] ARGS...\n"
        "       brovanta-cli COMMAND --help\n\ncommands:\n",
        f);
    for (const TCommand* cp : Commands()) std::fprintf(f, "  %s %s\n", cp->Name, cp->Args);
    std::fputs("\noptions of every command:\n", f);
    PrintOptions(f, kGlobalOptions);
    std::fputs("\n\"-\" stands for standard input or output where one file is read or written.\n\nexit status:\n", f);
    std::fputs(kExitText, f);
}

void PrintCommandHelp(const TCommand& c) {
    std::printf("usage: brovanta-cli %s %s\n\n%s\n", c.Name, c.Args, Wrap(c.Help, 0).c_str());
    if (!c.Options.empty()) {
        std::puts("\noptions:");
        PrintOptions(stdout, c.Options);
    }
}

// The manual page, in roff, from the same texts.
static std::string RoffEscape(const std::string& s) {
    // A backslash starts an escape in roff, so a literal one is written \e. A plain hyphen may be
    // set as a typographic one, so "--partial" becomes "\-\-partial" and can still be searched for
    // and copied from the page.
    std::string out;
    for (char ch : s) {
        if (ch == '\\') out += "\\e";
        else if (ch == '-') out += "\\-";
        else out += ch;
    }
    return out;
}

void PrintMan() {
    std::puts(".TH BROVANTA-CLI 1 \"\" \"Brovanta 0.95\" \"User Commands\"");
    std::puts(".SH NAME\nbrovanta\\-cli \\- read, cut, join and compress Quake demo files");
    std::puts(".SH SYNOPSIS");
    for (const TCommand* cp : Commands())
        std::printf(".B brovanta\\-cli\n%s\n.br\n", RoffEscape(std::string(cp->Name) + " " + cp->Args).c_str());
    std::puts(
        ".SH DESCRIPTION\nThe command\\-line companion of the Brovanta demo editor. Results go to standard "
        "output, messages and errors to standard error. \"\\-\" stands for standard input or output where "
        "one file is read or written. A long run on a terminal shows a progress line.");
    std::puts(".SH COMMANDS");
    for (const TCommand* cp : Commands()) {
        const TCommand& c = *cp;
        std::printf(".TP\n.B %s\n%s\n", RoffEscape(std::string(c.Name) + " " + c.Args).c_str(),
                    RoffEscape(c.Help).c_str());
        // .RS and .RE set the options one level deeper than the command they belong to; each
        // option closes its own level, so the next command starts at the outer margin again.
        for (const TOption& o : c.Options)
            std::printf(".RS\n.TP\n.B %s\n%s\n.RE\n",
                        RoffEscape(std::string(o.Name) + (o.Value ? std::string(" ") + o.Value : "")).c_str(),
                        RoffEscape(o.Help).c_str());
    }
    std::puts(".SH OPTIONS");
    for (const TOption& o : kGlobalOptions)
        std::printf(".TP\n.B %s\n%s\n", RoffEscape(o.Name).c_str(), RoffEscape(o.Help).c_str());
    std::puts(".SH EXIT STATUS");
    // Each line of kExitText becomes roff: "0  done" turns into a .TP paragraph with a bold 0 and
    // the text "done".
    std::string exits = kExitText;
    size_t pos = 0;
    while (pos < exits.size()) {
        const size_t nl = exits.find('\n', pos);
        std::string line = exits.substr(pos, nl - pos);
        pos = nl == std::string::npos ? exits.size() : nl + 1;
        // A continuation line loses its three blanks and runs on in the paragraph before it, since
        // roff treats a line with leading blanks as a break. The min keeps substr from throwing on
        // a line shorter than three characters.
        if (line.size() > 3 && line[0] != ' ')
            std::printf(".TP\n.B %s\n%s\n", line.substr(0, 1).c_str(), RoffEscape(line.substr(3)).c_str());
        else std::printf("%s\n", RoffEscape(line.substr(std::min<size_t>(3, line.size()))).c_str());
    }
    std::puts(
        ".SH COPYRIGHT\nCopyright \\(co 2026 the Brovanta developers. License GPLv2+: GNU GPL version 2 or "
        "later. This is free software: you are free to change and redistribute it. There is NO WARRANTY, "
        "to the extent permitted by law.");
    std::puts(".SH SEE ALSO\n.BR brovanta (1)");
}

namespace {

// The word the completion script uses for a kind of file.
const char* KindWord(TFileKind k) {
    // These words are also the case labels of _brovanta_cli_files in the script below, so both
    // have to change together. "none" has no label of its own and falls to the script's last case,
    // which offers nothing.
    switch (k) {
    case TFileKind::Demo: return "demo";
    case TFileKind::Video: return "video";
    case TFileKind::Folder: return "folder";
    case TFileKind::Any: return "any";
    case TFileKind::None: break;
    }
    return "none";
}

}  // namespace

// Completion for bash, from the same tables: an option's value and each
// operand are completed with the kind of file they name.
void PrintBashCompletion() {
    // commands becomes the word list offered before a command is typed, and cases one branch of a
    // shell case per command. The names stand inside double quotes and are split at blanks by the
    // script, so they must hold neither quotes nor blanks.
    std::string commands, cases;
    for (const TCommand* cp : Commands()) {
        const TCommand& c = *cp;
        commands += std::string(commands.empty() ? "" : " ") + c.Name;
        // --version is left out because main() takes it only before the command; the script offers
        // it there.
        std::string opts = "--debug --yes --any-length --help", valued, kinds;
        for (const TOption& o : c.Options) {
            opts += std::string(" ") + o.Name;
            // An option with a value is listed as name:kind. The script cuts at the colon, to know
            // which kind of file to offer after the option and which words to skip when it counts
            // operands.
            if (o.Value) valued += std::string(valued.empty() ? "" : " ") + o.Name + ":" + KindWord(o.Kind);
        }
        for (TFileKind k : c.Operands) kinds += std::string(kinds.empty() ? "" : " ") + KindWord(k);
        // A command whose table entry names no operands is completed as if it took demos.
        if (kinds.empty()) kinds = KindWord(TFileKind::Demo);
        cases += std::string("    ") + c.Name + ") opts=\"" + opts + "\" valued=\"" + valued + "\" kinds=\"" + kinds +
                 "\" ;;\n";
    }
    // This text is a printf format: its first %s takes commands and its second takes cases, and
    // each percent sign meant for bash is doubled, so that %%%% comes out as the %% of ${v%%:*}.
    // Operands past the end of kinds use its last word: with "demo folder" the third operand is
    // completed as a folder.
    std::printf(
        "# bash completion for brovanta-cli\n"
        "_brovanta_cli_files() {\n"
        "  case \"$1\" in\n"
        "    demo) COMPREPLY=($(compgen -f -X '!*.@(dem|DEM|[0-9]*)' -- \"$2\") $(compgen -d -- \"$2\")) ;;\n"
        "    video) COMPREPLY=($(compgen -f -X '!*.@(mp4|MP4)' -- \"$2\") $(compgen -d -- \"$2\")) ;;\n"
        "    folder) COMPREPLY=($(compgen -d -- \"$2\")) ;;\n"
        "    any) COMPREPLY=($(compgen -f -- \"$2\")) ;;\n"
        "    *) COMPREPLY=() ;;\n"
        "  esac\n"
        "}\n"
        "_brovanta_cli() {\n"
        "  local cur cmd at opts valued kinds kind n i v\n"
        "  local -a list\n"
        "  cur=\"${COMP_WORDS[COMP_CWORD]}\"\n"
        "  cmd=\"\"\n"
        "  for ((i = 1; i < COMP_CWORD; i++)); do\n"
        "    case \"${COMP_WORDS[i]}\" in -*) ;; *) cmd=\"${COMP_WORDS[i]}\"; at=$i; break ;; esac\n"
        "  done\n"
        "  if [ -z \"$cmd\" ]; then\n"
        "    COMPREPLY=($(compgen -W \"%s --debug --yes --any-length --help --version\" -- \"$cur\"))\n"
        "    return\n"
        "  fi\n"
        "  case \"$cmd\" in\n%s"
        "    *) opts=\"\" valued=\"\" kinds=\"none\" ;;\n"
        "  esac\n"
        "  if [[ \"$cur\" == -* ]]; then\n"
        "    COMPREPLY=($(compgen -W \"$opts\" -- \"$cur\"))\n"
        "    return\n"
        "  fi\n"
        "  # The value of the option before, or else the operand with its number.\n"
        "  kind=\"\"\n"
        "  for v in $valued; do [ \"${v%%%%:*}\" = \"${COMP_WORDS[COMP_CWORD-1]}\" ] && kind=\"${v#*:}\"; done\n"
        "  if [ -z \"$kind\" ]; then\n"
        "    n=0\n"
        "    for ((i = at + 1; i < COMP_CWORD; i++)); do\n"
        "      case \"${COMP_WORDS[i]}\" in\n"
        "        -?*) for v in $valued; do [ \"${v%%%%:*}\" = \"${COMP_WORDS[i]}\" ] && i=$((i + 1)); done ;;\n"
        "        *) n=$((n + 1)) ;;\n"
        "      esac\n"
        "    done\n"
        "    list=($kinds)\n"
        "    [ \"$n\" -ge \"${#list[@]}\" ] && n=$((${#list[@]} - 1))\n"
        "    kind=\"${list[n]}\"\n"
        "  fi\n"
        "  _brovanta_cli_files \"$kind\" \"$cur\"\n"
        "}\n"
        "complete -F _brovanta_cli -o filenames brovanta-cli\n",
        commands.c_str(), cases.c_str());
}

}  // namespace cli
