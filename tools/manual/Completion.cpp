/*
 * Builds one bash script from all manual sources: fixed helper functions, one case branch per
 * program, and a fixed tail. kPreamble ends inside an open case statement that kPostamble closes,
 * so the branches Completion writes belong exactly between them. Each branch sets options, takes
 * and operands, which the tail reads to complete a flag or an operand. A branch can also reply by
 * itself when the word before the cursor is an option with one argument. The shell variable names
 * tie the three pieces together and must agree.
 */
#include "Completion.h"

#include <algorithm>

namespace {

// The shared part: rejoining words bash split at ':' (attribute names such as Audio:Genre),
// finding which operand the cursor is on, and the replies of each kind.
const char* const kPreamble =
	R"(# bash completion for bekit's programs. Made by the build from the programs'
# manual sources; edit those instead.

# Attribute names: the indexes of the first volume and the attributes of the files given.
_bekit_attribute_names()
{
	lsindex 2>/dev/null
	local file
	for file in "$@"; do
		[[ -f $file ]] && listattr "$file" 2>/dev/null | cut -f3-
	done
}

# _bekit_reply KIND [FILE...]: the candidates for the current word.
_bekit_reply()
{
	local kind=$1 name
	shift
	case $kind in
		PATH|FILE|path|file|file...|path...|DEFINITION|ARCHIVE|OUTPUT)
			compopt -o filenames 2>/dev/null
			mapfile -t COMPREPLY < <(compgen -f -- "$cur");;
		DIR|dir|dir...)
			compopt -o filenames 2>/dev/null
			mapfile -t COMPREPLY < <(compgen -d -- "$cur");;
		ATTRIBUTE|attribute)
			COMPREPLY=()
			while IFS= read -r name; do
				[[ -n $name && $name == "$cur"* ]] && COMPREPLY+=("$name")
			done < <(_bekit_attribute_names "$@" | sort -u)
			_bekit_trim_colon;;
		*) COMPREPLY=();;
	esac
}

_bekit_reply_words()
{
	local word
	COMPREPLY=()
	for word in "$@"; do
		[[ $word == "$cur"* ]] && COMPREPLY+=("$word")
	done
}

# Bash replaces only the part of the word after its last ':'.
_bekit_trim_colon()
{
	[[ $cur == *:* && $COMP_WORDBREAKS == *:* ]] || return 0
	local prefix=${cur%"${cur##*:}"} i
	for i in "${!COMPREPLY[@]}"; do
		COMPREPLY[i]=${COMPREPLY[i]#"$prefix"}
	done
}

_bekit_complete()
{
	local -a words=() files=()
	local cword=0 i
	for ((i = 0; i < ${#COMP_WORDS[@]}; i++)); do
		if ((i > 1)) && [[ ${COMP_WORDS[i]} == : || ${COMP_WORDS[i-1]} == : ]]; then
			words[${#words[@]}-1]+=${COMP_WORDS[i]}
		else
			words+=("${COMP_WORDS[i]}")
		fi
		((i == COMP_CWORD)) && cword=$((${#words[@]} - 1))
	done
	local cur=${words[cword]} prev=${words[cword-1]}
	for ((i = 1; i < ${#words[@]}; i++)); do
		((i != cword)) && [[ -f ${words[i]} ]] && files+=("${words[i]}")
	done

	local options= takes= operands=()
	case ${words[0]##*/} in
)";

// The loop counts operands before the cursor and skips option arguments. With takes "-w=3" and the
// words "-w a b c x", the cursor on x, -w sets skip to 3, a, b and c use it up, and n stays 0: x
// is the first operand. Past the last operand, only a kind ending in "..." goes on completing.
const char* const kPostamble = R"(	esac

	if [[ $cur == -* ]]; then
		_bekit_reply_words $options --help --version
		return
	fi
	# Which operand the cursor is on, past the options and their arguments ("FLAG=COUNT").
	local n=0 skip=0 take
	for ((i = 1; i < cword; i++)); do
		if ((skip)); then
			skip=$((skip - 1))
			continue
		fi
		for take in $takes; do
			[[ ${words[i]} == "${take%=*}" ]] && skip=${take#*=}
		done
		((skip)) || [[ ${words[i]} == -* ]] || n=$((n + 1))
	done
	local count=${#operands[@]}
	((count)) || return 0
	if ((n >= count)); then
		[[ ${operands[count-1]} == *... ]] || return 0
		n=$((count - 1))
	fi
	_bekit_reply "${operands[n]}" "${files[@]}"
}
)";

// Nothing can be escaped inside single quotes, so an apostrophe closes the string, adds an escaped
// one and opens it again: it's becomes 'it'\''s'.
std::string Quoted(const std::string& text)
{
	std::string out = "'";
	for (char c : text)
		out += c == '\'' ? std::string("'\\''") : std::string(1, c);
	return out + "'";
}

}  // namespace

std::string Completion(const std::vector<ManualSource>& sources)
{
	std::string script = kPreamble;
	std::string names;
	for (const ManualSource& source : sources) {
		std::string options, takes, replies;
		for (const ManualOption& option : source.options) {
			options += (options.empty() ? "" : " ") + option.flag;
			if (option.argument.empty())
				continue;
			// Placeholders are separated by single blanks, so "TYPE ID OUTPUT" has two blanks and
			// counts as 3.
			size_t count =
				1 + size_t(std::count(option.argument.begin(), option.argument.end(), ' '));
			takes += (takes.empty() ? "" : " ") + option.flag + "=" + std::to_string(count);
			// Such an option is only skipped over by the tail: $prev equals the flag just for the
			// first of its arguments.
			if (count > 1)
				continue;
			// For a flag -d with argument PATH and no word list, the line becomes '-d')
			// _bekit_reply PATH "${files[@]}"; return;;
			replies += "\t\t\t\t" + Quoted(option.flag) + ") ";
			std::string words;
			for (const auto& [placeholder, list] : source.values) {
				if (placeholder == option.argument)
					words = list;
			}
			// The list goes in unquoted, so that bash splits it into one argument per word. Its
			// words must therefore hold no characters special to the shell.
			if (!words.empty())
				replies += "_bekit_reply_words " + words;
			else
				replies += "_bekit_reply " + option.argument + " \"${files[@]}\"";
			// The return leaves _bekit_complete at once, before the tail could take the word for
			// an operand.
			replies += "; return;;\n";
		}
		std::string operands;
		// Each kind is quoted on its own to become one array element, which the tail picks by
		// number.
		for (const std::string& kind : source.operands)
			operands += " " + Quoted(kind);
		script += "\t\t" + source.name + ")\n\t\t\toptions=" + Quoted(options)
			+ " takes=" + Quoted(takes) + " operands=(" + operands + " )\n";
		// The inner esac is followed by the ;; that ends the program's branch; without an inner
		// case the branch still needs its own.
		if (!replies.empty())
			script += "\t\t\tcase $prev in\n" + replies + "\t\t\tesac;;\n";
		else
			script += "\t\t\t;;\n";
		names += " " + source.name;
	}
	return script + kPostamble + "\ncomplete -F _bekit_complete" + names + "\n";
}
