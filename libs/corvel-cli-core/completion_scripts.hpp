// The fixed part of each shell's completion script. All five do the same: walk the words before the
// cursor to find the command and any option that awaits its value, then offer what the table
// (completion_table.hpp) has for that place.
//
// @NAME@ stands for the program, @ID@ for its name as an identifier and @TABLE@ for the entries.
#pragma once

#include <string_view>

namespace corvel::cli::scripts {

// `_lookup` leaves its answer in `found`, which is local to the calling function and visible
// through bash's dynamic scope; its status says whether the key exists. Bash splits `--size=4`
// into `--size`, `=` and `4`, so the `=` is passed over while a value is awaited and `4` ends the
// wait. An alias is replaced by its name before `command` grows, because the table knows paths
// only by real names. The `${offers+...}` form keeps an empty array from failing under `set -u` in
// older versions of bash, and `compopt -o default` brings in file names when nothing matched.
inline constexpr std::string_view BASH = R"sh(# bash completion for @NAME@

_@ID@_lookup() {
    case $1 in
@TABLE@
    *) found=(); return 1 ;;
    esac
}

_@ID@() {
    local command=@NAME@ current=${COMP_WORDS[COMP_CWORD]} option= takes=flag dashes= word i
    local -a found offers
    COMPREPLY=()

    # bash makes "=" a word of its own.
    [[ $current == = ]] && current=
    for ((i = 1; i < COMP_CWORD; i++)); do
        word=${COMP_WORDS[i]}
        if [[ $takes != flag ]]; then
            [[ $word == = ]] || takes=flag
        elif [[ $word == -- ]]; then
            dashes=1
            break
        elif [[ $word == -* ]]; then
            for option in "$command $word" "global $word"; do
                _@ID@_lookup "takes:$option" && takes=${found[0]} && break
            done
        else
            _@ID@_lookup "alias:$command $word" && word=${found[0]}
            _@ID@_lookup "flags:$command $word" && command+=" $word"
        fi
    done

    if [[ $takes != flag ]]; then
        _@ID@_lookup "words:$option" && offers=("${found[@]}")
    elif [[ $current == -* && ! $dashes ]]; then
        _@ID@_lookup "flags:$command" && offers=("${found[@]}")
        _@ID@_lookup flags:global && offers+=("${found[@]}")
    else
        _@ID@_lookup "files:$command" && takes=files
        _@ID@_lookup "words:$command" && offers=("${found[@]}")
    fi

    for word in ${offers+"${offers[@]}"}; do
        [[ $word == "$current"* ]] && COMPREPLY+=("$word")
    done
    if [[ $takes == files ]]; then
        compopt -o default 2>/dev/null
    fi
    return 0
}

complete -F _@ID@ @NAME@
)sh";

// Zsh arrays count from 1, so `words[2,CURRENT-1]` is what stands between the program and the
// cursor. `--size=4` is one word here: `--size` is appended to `before` as if typed separately,
// and `compset` moves the part up to the first `=` out of the text to be matched. `_describe`
// takes the name of the array, not its contents. The status stays 1 unless something was offered.
// Autoloaded from $fpath, the body runs as the function `_@NAME@` and must complete at once; when
// sourced, it only registers itself.
inline constexpr std::string_view ZSH = R"sh(#compdef @NAME@

_@ID@_lookup() {
    case $1 in
@TABLE@
    *) found=(); return 1 ;;
    esac
}

_@ID@() {
    local command=@NAME@ option= takes=flag dashes= word result=1
    local -a before=("${(@)words[2,CURRENT-1]}") found offers

    if [[ $PREFIX == --*=* ]]; then
        before+=("${PREFIX%%=*}")
        compset -P 1 '*='
    fi
    for word in "${before[@]}"; do
        if [[ $takes != flag ]]; then
            takes=flag
        elif [[ $word == -- ]]; then
            dashes=1
            break
        elif [[ $word == -* ]]; then
            for option in "$command $word" "global $word"; do
                _@ID@_lookup "takes:$option" && takes=$found[1] && break
            done
        else
            _@ID@_lookup "alias:$command $word" && word=$found[1]
            _@ID@_lookup "flags:$command $word" && command+=" $word"
        fi
    done

    if [[ $takes != flag ]]; then
        _@ID@_lookup "words:$option" && offers=($found)
    elif [[ $PREFIX == -* && -z $dashes ]]; then
        _@ID@_lookup "flags:$command" && offers=($found)
        _@ID@_lookup flags:global && offers+=($found)
    else
        _@ID@_lookup "files:$command" && takes=files
        _@ID@_lookup "words:$command" && offers=($found)
    fi

    _describe argument offers && result=0
    [[ $takes == files ]] && _files && result=0
    return result
}

# The file works both on $fpath and when it is sourced.
if [[ $funcstack[1] == _@NAME@ ]]; then
    _@ID@ "$@"
else
    compdef _@ID@ @NAME@
fi
)sh";

// The lookup prints its words, and `set` passes on the status of the command substitution, so `;
// and` tests whether the key exists. `prefix` must start as one empty string rather than an empty
// list: `$prefix$offers` combines every element of both, and an empty list would erase all the
// offers. For `--size=4`, `halves[1]` is the whole match, `halves[2]` is `--size` and `halves[3]`
// is `4`; the prefix is put back before each offer. `dashes` exists from the start, so its first
// element is tested instead. `--no-files` turns off fish's own file names, hence the explicit call
// for paths.
inline constexpr std::string_view FISH = R"sh(# fish completion for @NAME@

function __@ID@_lookup
    switch $argv[1]
@TABLE@
    case '*'
        return 1
    end
end

function __@ID@_complete
    set -l command @NAME@
    set -l takes flag
    set -l current (commandline --current-token --cut-at-cursor)
    set -l before (commandline --current-process --tokenize --cut-at-cursor)[2..-1]
    set -l option
    set -l dashes
    set -l prefix ''

    if set -l halves (string match --regex -- '^(--[^=]+)=(.*)' $current)
        set -a before $halves[2]
        set prefix $halves[2]=
        set current $halves[3]
    end
    for word in $before
        if test $takes != flag
            set takes flag
        else if test "$word" = --
            set dashes 1
            break
        else if string match --quiet -- '-*' $word
            for place in $command global
                set option "$place $word"
                set -l found (__@ID@_lookup "takes:$option"); and set takes $found; and break
            end
        else
            set -l found (__@ID@_lookup "alias:$command $word"); and set word $found
            __@ID@_lookup "flags:$command $word" >/dev/null; and set command "$command $word"
        end
    end

    set -l offers
    if test $takes != flag
        set offers (__@ID@_lookup "words:$option")
    else if string match --quiet -- '-*' $current; and not set -q dashes[1]
        set offers (__@ID@_lookup "flags:$command") (__@ID@_lookup flags:global)
    else
        __@ID@_lookup "files:$command" >/dev/null; and set takes files
        set offers (__@ID@_lookup "words:$command")
    end

    test $takes = files; and set -a offers (__fish_complete_path "$current")
    string join -- \n $prefix$offers
end

complete --command @NAME@ --no-files --arguments '(__@ID@_complete)'
)sh";

// A missing key makes `lookup` output nothing, so the `each` blocks that follow it simply do not
// run. The loop over `global` and `$command` has no break: the later one wins, which puts a
// command's own option before a global one of the same spelling. With `--size=4` the candidates
// must carry `--size=` again, as they replace the whole word. File names from
// `edit:complete-filename` have no such prefix and are offered only when it is empty. Candidates
// are not filtered here, since Elvish matches them against the current word itself.
inline constexpr std::string_view ELVISH = R"sh(# Elvish completion for @NAME@

use str

set edit:completion:arg-completer[@NAME@] = {|_ @before current|
    var table = [
@TABLE@
    ]
    fn lookup {|key| if (has-key $table $key) { all $table[$key] } }

    var command option takes dashes prefix = @NAME@ '' flag $false ''
    if (and (str:has-prefix $current --) (str:contains $current '=')) {
        var flag value = (str:split &max=2 '=' $current)
        set before prefix current = [$@before $flag] $flag'=' $value
    }
    for word $before {
        if (!=s $takes flag) {
            set takes = flag
        } elif (==s $word --) {
            set dashes = $true
            break
        } elif (str:has-prefix $word -) {
            for place [global $command] {
                lookup 'takes:'$place' '$word | each {|found|
                    set option takes = $place' '$word $found[0]
                }
            }
        } else {
            lookup 'alias:'$command' '$word | each {|found| set word = $found[0] }
            if (has-key $table 'flags:'$command' '$word) { set command = $command' '$word }
        }
    }

    var keys = ['words:'$command]
    if (!=s $takes flag) {
        set keys = ['words:'$option]
    } elif (and (str:has-prefix $current -) (not $dashes)) {
        set keys = ['flags:'$command flags:global]
    } elif (has-key $table 'files:'$command) {
        set takes = files
    }

    each $lookup~ $keys | each {|found|
        edit:complex-candidate $prefix$found[0] &display=(str:join '  ' $found)
    }
    if (and (==s $takes files) (==s $prefix '')) { edit:complete-filename $current }
}
)sh";

// Only elements that end before the cursor count as finished; one that touches it is the word
// being completed. A function's single result is unwrapped to a plain string, so `$found` can be
// assigned directly to `$takes` or `$word`, whose entries have no description. The lookup is
// case-sensitive, which keeps `-v` apart from `-V`. `$parts[-1]` is the description, or the word
// itself when there is no tab, because `CompletionResult` refuses an empty tooltip. The `files:`
// keys are not consulted: an option that takes a path finds no `words:` entry, and the empty
// result leads to file names.
inline constexpr std::string_view POWERSHELL = R"sh(# PowerShell completion for @NAME@

Register-ArgumentCompleter -Native -CommandName '@NAME@' -ScriptBlock {
    param($current, $commandAst, $cursor)

    # Each entry is a word, a tab and its description.
    function Find-Entries([string]$key) {
        switch -Exact -CaseSensitive ($key) {
@TABLE@
        }
    }

    $command = '@NAME@'
    $option = ''
    $takes = 'flag'
    $dashes = $false
    $prefix = ''
    $before = @($commandAst.CommandElements | Select-Object -Skip 1 |
        Where-Object { $_.Extent.EndOffset -lt $cursor } | ForEach-Object { $_.Extent.Text })

    if ($current -match '^(--[^=]+)=(.*)$') {
        $before += $Matches[1]
        $prefix = $Matches[1] + '='
        $current = $Matches[2]
    }
    foreach ($word in $before) {
        if ($takes -ne 'flag') {
            $takes = 'flag'
        } elseif ($word -eq '--') {
            $dashes = $true
            break
        } elseif ($word.StartsWith('-')) {
            foreach ($option in "$command $word", "global $word") {
                $found = Find-Entries ('takes:' + $option)
                if ($found) { $takes = $found; break }
            }
        } else {
            $found = Find-Entries ('alias:' + "$command $word")
            if ($found) { $word = $found }
            if (Find-Entries ('flags:' + "$command $word")) { $command += " $word" }
        }
    }

    $keys = @('words:' + $command)
    if ($takes -ne 'flag') {
        $keys = @('words:' + $option)
    } elseif ($current.StartsWith('-') -and -not $dashes) {
        $keys = @(('flags:' + $command), 'flags:global')
    }

    # Where nothing is offered, PowerShell completes file names by itself.
    $keys | ForEach-Object { Find-Entries $_ } | ForEach-Object {
        $parts = $_.Split("`t")
        if ($parts[0].StartsWith($current, [System.StringComparison]::Ordinal)) {
            [System.Management.Automation.CompletionResult]::new(
                $prefix + $parts[0], $parts[0], 'ParameterValue', $parts[-1])
        }
    }
}
)sh";

}  // namespace corvel::cli::scripts
