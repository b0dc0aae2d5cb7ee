# bash completion for zarnel, the Zarnel modem command-line companion

_zarnel_ports()
{
    local n ports=""
    for n in $(seq 1 16); do ports+="COM$n "; done
    compgen -W "$ports $(compgen -G '/dev/tty[SUA]*' 2>/dev/null)" -- "$1"
}

_zarnel()
{
    local cur prev words cword
    _init_completion || return

    local commands="ports scan read set apply save send linktest"
    if [[ $cword -eq 1 ]]; then
        COMPREPLY=($(compgen -W "$commands --help --version" -- "$cur"))
        return
    fi

    case $prev in
        -p | --port | --to)
            COMPREPLY=($(_zarnel_ports "$cur"))
            return
            ;;
        -b | --baud)
            COMPREPLY=($(compgen -W "2400 4800 9600 19200 38400 57600 115200" -- "$cur"))
            return
            ;;
        --eol)
            COMPREPLY=($(compgen -W "none cr lf lfcr crlf" -- "$cur"))
            return
            ;;
        --log)
            _filedir
            return
            ;;
        --ports | --bauds | --count | --wait | --max | --size | --interval)
            return
            ;;
    esac

    local common="--help --json --quiet"
    local line="-p --port -b --baud"
    case ${words[1]} in
        ports) COMPREPLY=($(compgen -W "$common" -- "$cur")) ;;
        scan) COMPREPLY=($(compgen -W "$common --ports --bauds" -- "$cur")) ;;
        read | save) COMPREPLY=($(compgen -W "$common $line" -- "$cur")) ;;
        set)
            if [[ $cur == -* ]]; then
                COMPREPLY=($(compgen -W "$common $line --save" -- "$cur"))
            else
                compopt -o nospace
                COMPREPLY=($(compgen -W "interface= mode= duplex= sync= baud= format= channel= pn=" -- "$cur"))
            fi
            ;;
        apply)
            if [[ $cur == -* ]]; then
                COMPREPLY=($(compgen -W "$common $line --save --each --count --log" -- "$cur"))
            else
                _filedir json
            fi
            ;;
        send) COMPREPLY=($(compgen -W "$common $line --eol --wait --max --hex" -- "$cur")) ;;
        linktest)
            COMPREPLY=($(compgen -W "$common $line --to --count --size --interval --flood --both-ways --wait" -- "$cur"))
            ;;
    esac
} && complete -F _zarnel zarnel
