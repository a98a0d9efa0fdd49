# bash completion for tlconfig                                      -*- shell-script -*-

# The command line, in one place. First the options that go before the command, then one line
# per command: its name, then what each of its arguments is: "player" (an existing player),
# "backup" (one that `tlconfig backups` lists), "file", "prefix" (a folder, or "auto"), or "-"
# (free text, nothing to offer). A word that starts with "--" is a flag the command takes
# anywhere among its arguments. After a lone "--" the program to start and its arguments are
# completed as a command line of their own.
_tlconfig_options=(-h --help -v --version --registry --prefix --json -z --null)
_tlconfig_commands=(
    'where'
    'keys -'
    'values -'
    'get - -'
    'set - - -'
    'delete-value - -'
    'create-key -'
    'delete-key -'
    'players'
    'activate player'
    'create - player player player'
    'delete player'
    'export-player player file --regedit4 --wow6432node'
    'import-player file - --force'
    'backups'
    'restore backup'
    'installs'
    'use prefix'
)

# A word as the shell will pass it: quotes and backslashes taken off, a leading ~ expanded.
# Never evaluated, so nothing on the line runs.
_tlconfig_dequote() {
    local word=$1 out= c
    case $word in
        \'*) word=${word#\'} && out=${word%\'} ;;
        \"*) word=${word#\"} && out=${word%\"} ;;
        *)
            [[ $word == '~' || $word == '~/'* ]] && word=$HOME${word:1}
            while [[ -n $word ]]; do
                c=${word:0:1} word=${word:1}
                if [[ $c == \\ ]]; then c=${word:0:1} word=${word:1}; fi
                out+=$c
            done
            ;;
    esac
    printf '%s' "$out"
}

# Adds to COMPREPLY each line of standard input that starts with the current word. The shell
# quotes what it inserts (player names may hold spaces).
_tlconfig_reply_lines() {
    local prefix line
    prefix=$(_tlconfig_dequote "$1")
    while IFS= read -r line; do
        [[ -n $line && $line == "$prefix"* ]] && COMPREPLY+=("$line")
    done
    compopt -o filenames 2>/dev/null
}

_tlconfig() {
    local cur=${COMP_WORDS[COMP_CWORD]} program i word command= value_of= given=0
    local -a location=() spec=()
    COMPREPLY=()
    program=$(_tlconfig_dequote "${COMP_WORDS[0]}")
    [[ $cur == = ]] && cur=

    # What the words before the cursor say: the registry options, the command, its arguments.
    for ((i = 1; i < COMP_CWORD; i++)); do
        word=${COMP_WORDS[i]}
        if [[ $word == -- ]]; then
            # After "--" comes a program to start, with its own arguments.
            if declare -F _command_offset >/dev/null; then
                _command_offset $((i + 1))
            elif ((i + 1 == COMP_CWORD)); then
                mapfile -t COMPREPLY < <(compgen -c -- "$cur")
            else
                mapfile -t COMPREPLY < <(compgen -f -- "$(_tlconfig_dequote "$cur")")
                compopt -o filenames 2>/dev/null
            fi
            return
        fi
        if [[ -n $command ]]; then
            [[ $word == --* ]] || ((given++))
            continue
        fi
        case $word in
            --registry | --prefix)
                # The value is the next word, or comes after "=" (a word of its own to bash).
                [[ ${COMP_WORDS[i + 1]} == = ]] && ((i++))
                if ((i + 1 >= COMP_CWORD)); then
                    value_of=$word
                    break
                fi
                ((i++))
                location+=("$word" "$(_tlconfig_dequote "${COMP_WORDS[i]}")")
                ;;
            -*) ;;
            *) command=$word ;;
        esac
    done

    if [[ $value_of == --registry ]]; then
        mapfile -t COMPREPLY < <(compgen -f -- "$(_tlconfig_dequote "$cur")")
        compopt -o filenames 2>/dev/null
        return
    elif [[ $value_of == --prefix ]]; then
        mapfile -t COMPREPLY < <(compgen -d -- "$(_tlconfig_dequote "$cur")")
        compopt -o filenames 2>/dev/null
        return
    fi

    if [[ -z $command ]]; then
        local line names=()
        if [[ $cur == -* ]]; then
            COMPREPLY=($(compgen -W "${_tlconfig_options[*]}" -- "$cur"))
        else
            for line in "${_tlconfig_commands[@]}"; do names+=("${line%% *}"); done
            COMPREPLY=($(compgen -W "${names[*]}" -- "$cur"))
        fi
        return
    fi

    local line kinds=() flags=() kind
    for line in "${_tlconfig_commands[@]}"; do
        read -r -a spec <<<"$line"
        [[ ${spec[0]} == "$command" ]] || continue
        for kind in "${spec[@]:1}"; do
            if [[ $kind == --* ]]; then flags+=("$kind"); else kinds+=("$kind"); fi
        done
    done
    if [[ $cur == -* ]] || ((given >= ${#kinds[@]})); then
        ((${#flags[@]})) && COMPREPLY=($(compgen -W "${flags[*]}" -- "$cur"))
        return
    fi
    case ${kinds[given]} in
        player)
            # Each line starts with "* " (the current player) or two spaces.
            _tlconfig_reply_lines "$cur" < <("$program" "${location[@]}" players 2>/dev/null </dev/null |
                cut -c3-)
            ;;
        backup)
            _tlconfig_reply_lines "$cur" < <("$program" "${location[@]}" backups 2>/dev/null </dev/null)
            ;;
        file)
            mapfile -t COMPREPLY < <(compgen -f -- "$(_tlconfig_dequote "$cur")")
            compopt -o filenames 2>/dev/null
            ;;
        prefix)
            mapfile -t COMPREPLY < <(compgen -d -- "$(_tlconfig_dequote "$cur")"
                compgen -W auto -- "$cur")
            compopt -o filenames 2>/dev/null
            ;;
    esac
}
complete -F _tlconfig tlconfig
