# fish completion for tlconfig

# The command line, in one place. One entry per command: its name, then what each of its
# arguments is: "player" (an existing player), "backup" (one that `tlconfig backups` lists),
# "file", "prefix" (a folder, or "auto"), or "-" (free text, nothing to offer); a word that starts with "--" is a flag the
# command takes anywhere among its arguments. Then, after a colon, what it does.
set -g __tlconfig_commands \
    'where:Print the registry file in use, and why' \
    'keys -:Print the names of the subkeys of KEY' \
    'values -:Print the values of KEY with their types' \
    'get - -:Print the string value NAME of KEY' \
    'set - - -:Store TEXT as the string value NAME of KEY' \
    'delete-value - -:Delete the value NAME of KEY' \
    'create-key -:Create KEY and every missing key above it' \
    'delete-key -:Delete KEY with everything below it' \
    'players:List the players, the current one marked with *' \
    'activate player:Make a player the current one' \
    'create - player player player:Create a player from the set-ups of three others' \
    'delete player:Delete a player' \
    'export-player player file --regedit4 --wow6432node:Write a player to a .reg file' \
    'import-player file - --force:Add the player of a .reg file' \
    'backups:List the backups of the registry file' \
    'restore backup:Put a backup back as the registry file' \
    'installs:List the game installs found, the one in use marked with *' \
    'use prefix:Remember the Wine prefix to use from now on (auto forgets it)'

# The words before the cursor: the program, the registry options with their values, the
# command, its arguments.
function __tlconfig_scan
    set -l words (commandline -opc)
    set -g __tlconfig_program $words[1]
    set -g __tlconfig_location
    set -g __tlconfig_command
    set -g __tlconfig_given
    set -g __tlconfig_dashdash
    set -l i 2
    while test $i -le (count $words)
        set -l word $words[$i]
        if test "$word" = --
            # A program to start follows, with its own arguments.
            set __tlconfig_dashdash $i
            break
        end
        if test -n "$__tlconfig_command"
            string match -q -- '--*' $word; or set -a __tlconfig_given $word
        else
            switch $word
                case --registry --prefix
                    set i (math $i + 1)
                    test $i -le (count $words); and set -a __tlconfig_location $word $words[$i]
                case '--registry=*' '--prefix=*'
                    set -a __tlconfig_location (string split -m1 = -- $word)
                case '-*'
                case '*'
                    set __tlconfig_command $word
            end
        end
        set i (math $i + 1)
    end
    # The shell has not expanded a leading ~ yet.
    set __tlconfig_location (string replace -r -- '^~(?=/|$)' $HOME $__tlconfig_location)
end

function __tlconfig_needs_command
    __tlconfig_scan
    test -z "$__tlconfig_command" -a -z "$__tlconfig_dashdash"
end

function __tlconfig_after_dashdash
    __tlconfig_scan
    test -n "$__tlconfig_dashdash"
end

# The program after "--" and its arguments, completed as a command line of their own.
function __tlconfig_program_line
    __tlconfig_scan
    set -l words (commandline -opc)
    set -l rest
    if test $__tlconfig_dashdash -lt (count $words)
        set rest (string escape -- $words[(math $__tlconfig_dashdash + 1)..-1])
    end
    complete -C (string join ' ' -- $rest (commandline -ct))
end

# What the command before the cursor takes next: its argument's kind, or "flags".
function __tlconfig_next
    __tlconfig_scan
    test -n "$__tlconfig_command" -a -z "$__tlconfig_dashdash"; or return 1
    for entry in $__tlconfig_commands
        set -l spec (string split ' ' -- (string split -m1 ':' -- $entry)[1])
        test "$spec[1]" = "$__tlconfig_command"; or continue
        set -l kinds (string match -v -- '--*' $spec[2..-1])
        set -l n (math (count $__tlconfig_given) + 1)
        if test $n -le (count $kinds)
            echo $kinds[$n]
        else
            echo flags
        end
        string match -- '--*' $spec[2..-1] | string replace -r '^' 'flag '
        return 0
    end
    return 1
end

function __tlconfig_expects
    __tlconfig_next | string match -q -- $argv[1]
end

function __tlconfig_flags
    __tlconfig_next | string replace -rf '^flag ' ''
end

function __tlconfig_players
    __tlconfig_scan
    # Each line starts with "* " (the current player) or two spaces.
    $__tlconfig_program $__tlconfig_location players 2>/dev/null </dev/null | string sub -s 3
end

function __tlconfig_backups
    __tlconfig_scan
    $__tlconfig_program $__tlconfig_location backups 2>/dev/null </dev/null
end

complete -c tlconfig -f
complete -c tlconfig -n __tlconfig_needs_command -s h -l help -d 'Show the help and exit'
complete -c tlconfig -n __tlconfig_needs_command -s v -l version -d 'Show the version and exit'
complete -c tlconfig -n __tlconfig_needs_command -l registry -r -F -d 'Use this registry file'
complete -c tlconfig -n __tlconfig_needs_command -l json -d 'Print the results as one JSON document'
complete -c tlconfig -n __tlconfig_needs_command -s z -l null -d 'End each result with a NUL byte'
complete -c tlconfig -n __tlconfig_needs_command -l prefix -r -x -a '(__fish_complete_directories)' \
    -d 'Use the system.reg of this Wine prefix'
for entry in $__tlconfig_commands
    set -l parts (string split -m1 ':' -- $entry)
    set -l name (string split ' ' -- $parts[1])[1]
    complete -c tlconfig -n __tlconfig_needs_command -a $name -d $parts[2]
end
complete -c tlconfig -n '__tlconfig_expects player' -a '(__tlconfig_players)' -d Player
complete -c tlconfig -n '__tlconfig_expects backup' -a '(__tlconfig_backups)' -d Backup
complete -c tlconfig -n '__tlconfig_expects file' -F
complete -c tlconfig -n '__tlconfig_expects prefix' -a 'auto (__fish_complete_directories)'
complete -c tlconfig -n '__tlconfig_expects flags' -a '(__tlconfig_flags)'
complete -c tlconfig -n __tlconfig_after_dashdash -a '(__tlconfig_program_line)'
