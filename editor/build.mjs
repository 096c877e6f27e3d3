// Builds the editor page: binds each control of page/index.html to its parameter, inlines every
// style sheet, script, font and image the page names, so it loads nothing from outside, and writes
//   <out>/BrelvoZilk.html  the page itself
//   <out>/EditorPage.cpp   its base64 text and length for the plug-in (declared in EditorPage.h)
// Usage: node build.mjs --names FILE [--out DIR]   (default DIR: dist/ beside this file)
// FILE is the JSON list of parameter names in index order that brelvo_param_names writes from the
// plug-in's parameter table (the CMake build passes <build>/editor/ParamNames.json).
import { mkdirSync, readFileSync, renameSync, writeFileSync } from 'node:fs';
import { dirname, extname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const pageDir = join(here, 'page');

const mimeTypes = {
  '.png': 'image/png',
  '.svg': 'image/svg+xml',
  '.ttf': 'font/ttf',
  '.woff2': 'font/woff2',
};

function fail(message) {
  console.error(`build.mjs: ${message}`);
  process.exit(1);
}

function option(args, name, missing) {
  const at = args.indexOf(name);
  if (at < 0) return missing();
  if (!args[at + 1]) fail(`${name} needs a path`);
  return resolve(args[at + 1]);
}

function read(file, encoding) {
  try {
    return readFileSync(file, encoding);
  } catch (error) {
    const hint = file.includes('node_modules') ? ' (run scripts/install-deps, or npm ci in editor/)' : '';
    fail(`cannot read ${file}${hint}: ${error.message}`);
  }
}

function dataUrl(file) {
  const mime = mimeTypes[extname(file).toLowerCase()];
  if (!mime) fail(`no media type known for ${file}`);
  return `data:${mime};base64,${read(file).toString('base64')}`;
}

function withoutSourceMap(text) {
  return text.replace(/\n?\/[*/]# sourceMappingURL=[^\n]*?(\*\/)?\s*$/, '\n');
}

function isLocal(reference) {
  return !/^(data:|#)/.test(reference);
}

// A style sheet with its url(...) references turned into data URLs.
function inlineStyle(file) {
  const css = withoutSourceMap(read(file, 'utf8'));
  return css.replace(/url\(\s*(["']?)([^"')]+)\1\s*\)/g, (whole, quote, reference) =>
    isLocal(reference) ? `url("${dataUrl(join(dirname(file), reference))}")` : whole);
}

// Script text that cannot end its script element early.
function inlineScript(file) {
  return withoutSourceMap(read(file, 'utf8')).replace(/<\/(script)/gi, '<\\/$1');
}

function readNames(file) {
  let names;
  try {
    names = JSON.parse(read(file, 'utf8'));
  } catch (error) {
    fail(`${file} is not JSON: ${error.message}`);
  }
  if (!Array.isArray(names) || !names.every((name) => typeof name === 'string')) {
    fail(`${file} must hold a JSON array of parameter names`);
  }
  return names;
}

// The page's markup names each control's parameter, data-param="<exact parameter name>"; this
// turns it into data-paramid="<index>", which the page's scripts and messages use. The page shows
// every parameter of the table, each on exactly one control, so any name left over or missing on
// either side fails the build.
function bindParameters(html, names) {
  if (/\bdata-paramid=/.test(html)) {
    fail('page/index.html binds a control by number (data-paramid): name its parameter with data-param instead');
  }
  const bound = names.map(() => 0);
  const stamped = html.replace(/\bdata-param="([^"]*)"/g, (whole, name) => {
    const index = names.indexOf(name);
    if (index < 0) fail(`page/index.html names the parameter "${name}", which the parameter table does not have`);
    bound[index] += 1;
    return `data-paramid="${index}"`;
  });
  const listed = (count) => names.map((name, index) => (count(bound[index]) ? `"${name}" (${index})` : null))
    .filter(Boolean).join(', ');
  const twice = listed((n) => n > 1);
  if (twice) fail(`more than one control on the page for ${twice}`);
  const unbound = listed((n) => n === 0);
  if (unbound) fail(`no control on the page for ${unbound}: every parameter of the table needs one, named by data-param`);
  return stamped;
}

function buildPage(names) {
  let html = bindParameters(read(join(pageDir, 'index.html'), 'utf8'), names);

  html = html.replace(/<link rel="stylesheet" href="([^"]+)">/g, (whole, href) =>
    `<style>\n${inlineStyle(join(pageDir, href)).trim()}\n</style>`);

  // Consecutive scripts of one bundle become one script element.
  html = html.replace(/(?:[ \t]*<script src="[^"]+"(?: data-bundle="[^"]+")?><\/script>\n?)+/g, (block) => {
    const scripts = [...block.matchAll(/([ \t]*)<script src="([^"]+)"(?: data-bundle="([^"]+)")?><\/script>/g)];
    const merged = [];
    for (const [, indent, src, bundle] of scripts) {
      const last = merged[merged.length - 1];
      const text = inlineScript(join(pageDir, src)).trim();
      if (bundle && last && last.bundle === bundle) last.parts.push(text);
      else merged.push({ indent, bundle, parts: [text] });
    }
    return merged.map((s) => `${s.indent}<script>\n${s.parts.join('\n\n')}\n</script>\n`).join('');
  });

  html = html.replace(/(<img\b[^>]*\bsrc=")([^"]+)(")/g, (whole, before, src, after) =>
    isLocal(src) ? `${before}${dataUrl(join(pageDir, src))}${after}` : whole);

  // Nothing may be fetched when the page loads (script texts only hold selectors and such).
  const markupAndStyle = html.replace(/<script>[\s\S]*?<\/script>/g, '');
  const leftovers = [...markupAndStyle.matchAll(/\b(?:src|href)="([^"]*)"|url\(\s*["']?([^"')]*)/g)]
    .map((m) => m[1] ?? m[2])
    .filter(isLocal);
  if (leftovers.length > 0) fail(`references left in the page: ${leftovers.join(', ')}`);
  return html;
}

function cppSource(base64) {
  const lines = [];
  for (let at = 0; at < base64.length; at += 4096) {
    lines.push(`    "${base64.slice(at, at + 4096)}"`);
  }
  return `// Generated by editor/build.mjs from editor/page: do not edit.
#include "editor/EditorPage.h"

namespace EditorPage {

const char kBase64[] =
${lines.join('\n')};

const std::size_t kBase64Length = ${base64.length};

static_assert(sizeof(kBase64) == ${base64.length} + 1, "base64 text and length disagree");

}  // namespace EditorPage
`;
}

// Write beside the target, then rename: an interrupted build leaves no half-written file.
function writeAtomically(file, content) {
  const temporary = `${file}.tmp`;
  writeFileSync(temporary, content);
  renameSync(temporary, file);
}

const args = process.argv.slice(2);
const out = option(args, '--out', () => join(here, 'dist'));
const names = readNames(option(args, '--names', () =>
  fail('--names FILE is needed: the parameter names that brelvo_param_names writes (the CMake build passes it)')));
const page = Buffer.from(buildPage(names), 'utf8');
const base64 = page.toString('base64');
mkdirSync(out, { recursive: true });
writeAtomically(join(out, 'BrelvoZilk.html'), page);
writeAtomically(join(out, 'EditorPage.cpp'), cppSource(base64));
console.log(`editor page: ${page.length} bytes, ${base64.length} base64 characters`);
