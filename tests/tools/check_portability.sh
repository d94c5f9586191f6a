#!/usr/bin/env bash
# The sources that users compile (host/ and every folder of a module or a
# shared room) keep what compilers spell differently in host/compiler.h:
# no other source may use a __builtin_ function, __int128, an x86 intrinsic
# header (*intrin.h), or an OpenMP loop whose index is not a signed 64-bit
# integer (Microsoft's OpenMP 2.0 takes only signed loop variables).
#   usage: check_portability.sh SOURCE_DIR      the check
#          check_portability.sh --self-test     each fault, planted in a
#                                               scratch tree, is reported
set -u

# No exceptions: every source takes these from host/compiler.h.
exceptions=()

check() {
  local root=$1 fail=0 f rel
  local files
  files=$(cd "$root" && find . \( -name tests -o -name bench -o -name 'build*' -o -name '.*' -a ! -name . \) -prune \
            -o \( -name '*.cpp' -o -name '*.h' \) -print | sed 's#^\./##' | sort)
  for rel in $files; do
    [ "$rel" = host/compiler.h ] && continue
    case " ${exceptions[*]} " in *" $rel "*) continue ;; esac
    f=$root/$rel
    # Comments are not code: drop // comments and the lines inside /* */.
    local code
    code=$(awk '
      { line = $0
        if (inblock) { if (index(line, "*/")) { line = substr(line, index(line, "*/") + 2); inblock = 0 } else next }
        while (index(line, "/*")) {
          pre = substr(line, 1, index(line, "/*") - 1); rest = substr(line, index(line, "/*") + 2)
          if (index(rest, "*/")) line = pre substr(rest, index(rest, "*/") + 2)
          else { line = pre; inblock = 1 }
        }
        sub(/\/\/.*/, "", line)
        printf "%d:%s\n", NR, line }' "$f")
    local hits
    hits=$(grep -E '__builtin_|__int128|#[[:space:]]*include[[:space:]]*[<"][a-z0-9]*intrin\.h[>"]' <<<"$code")
    if [ -n "$hits" ]; then
      while IFS= read -r h; do echo "$rel:$h: compiler-specific; use host/compiler.h"; done <<<"$hits"
      fail=1
    fi
    # The loop after each worksharing pragma: its index must be int64_t.
    hits=$(awk -F: '
      { sub(/^[0-9]+:/, "", $0) }
      want && NF && $0 !~ /^[[:space:]]*$/ {
        if ($0 !~ /^[[:space:]]*for[[:space:]]*\([[:space:]]*(const[[:space:]]+)?int64_t[[:space:]]/) print NR ": " $0
        want = 0 }
      /^[[:space:]]*#[[:space:]]*pragma[[:space:]]+omp[[:space:]]+(parallel[[:space:]]+)?for([[:space:]]|$)/ { want = 1 }
    ' <<<"$code")
    if [ -n "$hits" ]; then
      while IFS= read -r h; do echo "$rel:$h: OpenMP loop index must be int64_t"; done <<<"$hits"
      fail=1
    fi
  done
  return $fail
}

if [ "${1:-}" = --self-test ]; then
  tmp=$(mktemp -d)
  trap 'rm -rf "$tmp"' EXIT
  mkdir -p "$tmp/host" "$tmp/room" "$tmp/tests"
  printf '#include <emmintrin.h>\nstatic int f(unsigned x) { return __builtin_ctz(x); }\n' > "$tmp/host/compiler.h"
  printf '// __builtin_ctz in a comment is fine\nint ok(long n) {\n#pragma omp for\n  for (int64_t i = 0; i < n; ++i) {}\n  return 0; }\n' > "$tmp/room/ok.cpp"
  printf 'static void t() { /* multi-line\n __int128 in a comment */ }\n' > "$tmp/room/comment.h"
  printf 'static int t() { return __builtin_popcountll(3); }\n' > "$tmp/tests/test.cpp"
  status=0
  run() { # name, file text, wanted complaint
    printf '%b' "$2" > "$tmp/room/$1"
    out=$(check "$tmp")
    if ! grep -q "room/$1:.*$3" <<<"$out"; then echo "self-test: $1 not reported ($3): $out"; status=1; fi
    rm "$tmp/room/$1"
  }
  out=$(check "$tmp") || { echo "self-test: a clean tree was reported: $out"; status=1; }
  run builtin.cpp 'int f(unsigned long long x) { return __builtin_clzll(x); }\n' compiler-specific
  run int128.h 'typedef unsigned __int128 u128;\n' compiler-specific
  run intrin.cpp '#include <immintrin.h>\n' compiler-specific
  run msvc.cpp '#include <intrin.h>\n' compiler-specific
  run unsigned.cpp 'void f(uint64_t n) {\n#pragma omp for schedule(static)\n    for (uint64_t i = 0; i < n; ++i) {}\n}\n' 'must be int64_t'
  run parallel.cpp 'void f(int n) {\n#pragma omp parallel for\n    for (int i = 0; i < n; ++i) {}\n}\n' 'must be int64_t'
  run size.cpp 'void f(size_t n) {\n  #pragma omp for nowait\n\n  for (size_t i = 0; i < n; ++i) {}\n}\n' 'must be int64_t'
  [ $status = 0 ] && echo "check_portability: every planted fault reported"
  exit $status
fi

root=${1:?usage: check_portability.sh SOURCE_DIR | --self-test}
if check "$root"; then
  echo "check_portability: compiler specifics only in host/compiler.h${exceptions[*]:+ (exceptions: ${exceptions[*]})}"
else
  exit 1
fi
