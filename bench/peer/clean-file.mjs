// The usual JavaScript way of cleaning the links in a text, as a yardstick for
// the engine: linkify-it finds the links (fuzzy links and e-mail addresses
// on), the WHATWG URL parser splits each http(s) link, the tracking parameters
// of the engine's default tables are dropped, and the text is rebuilt around
// the changed links.
//
// Usage: node clean-file.mjs [--once] [--write OUT] [--max-length N] FILE
//   default: warm-up for a quarter of a second (at least one pass), then passes
//            until one second has gone by; the median pass is reported;
//   --once:  a single pass; --write: store the cleaned text in OUT;
//   --max-length: linkify-it's longest link (default 10 000 characters).
// Prints one JSON line in the same form as the engine's clean-file program.
import { readFileSync, statSync, writeFileSync } from 'node:fs';
import { LinkifyIt } from 'linkify-it';

// The engine's default tables (Sources/OrvaneCore/LinkCleaner.cpp).
const trackedNames = new Set([
  '_hsenc', '_hsmi', '__twitter_impression', 'ascsubtag', 'awc', 'campaignid', 'cjdata', 'cjevent',
  'clickref', 'clickref2', 'creative', 'dclid', 'elq', 'elqak', 'elqaid', 'elqat', 'elqcampaignid',
  'elqtrackid', 'epik', 'fbclid', 'fb_action_ids', 'fb_action_types', 'fb_ref', 'fb_source', 'feature',
  'gad_adgroupid', 'gad_campaignid', 'gad_keywordid', 'gad_matchtype', 'gad_source', 'gbraid', 'gclid',
  'gclsrc', 'igsh', 'igshid', 'irclickid', 'li_fat_id', 'linkcode', 'mc_cid', 'mc_eid', 'mibextid',
  'mkt_tok', 'msclkid', 'oly_anon_id', 'oly_enc_id', 'rb_clickid', 'rdt_cid', 'refid', 'ref_src', 'si',
  'srsltid', 'spm', 'sv1', 'sv_affiliate_id', 'sv_campaign_id', 'sv_tax1', 'sv_tax2', 'sv_tax3', 'sv_tax4',
  'tgclid', 'ttclid', 'twclid', 'wbraid', 'wickedid', 'yclid',
]);
const trackedPrefixes = [
  '_utm_', 'amp;utm_', 'hsa_', 'mtm_', 'p.utm_', 'piwik_', 'pk_', 'sa_utm_', 'sc_', 'tyutm_', 'utm_', 'vero_',
];
const valueSensitive = new Map([
  ['source', new Set([
    'ad', 'affiliate', 'affiliatewindow', 'aw', 'awin', 'bing', 'email', 'facebook', 'fb', 'google', 'idealo',
    'ig', 'instagram', 'mail', 'newsletter', 'paid', 'paid_social', 'reddit', 'social', 'tiktok', 'twitter',
    'x',
  ])],
  ['src', new Set(['affiliate', 'email', 'newsletter', 'social'])],
]);
const storefrontRule = {
  hostSuffixes: ['amazon.com', 'amazon.de', 'amazon.co.uk', 'amazon.fr', 'amazon.it', 'amazon.es'],
  names: new Set(['ascsubtag', 'camp', 'creative', 'creativeasin', 'linkcode', 'ref', 'refrid', 'social_share', 'tag']),
  prefixes: ['pd_rd_', 'pf_rd_'],
};

const hostMatches = (host, suffix) =>
  host === suffix || (host.endsWith(suffix) && host[host.length - suffix.length - 1] === '.');

function shouldRemove(name, value, host) {
  const key = name.trim().toLowerCase();
  if (trackedNames.has(key)) return true;
  if (trackedPrefixes.some((prefix) => key.startsWith(prefix))) return true;
  const values = valueSensitive.get(key);
  if (values && values.has(value.trim().toLowerCase())) return true;
  if (storefrontRule.hostSuffixes.some((suffix) => hostMatches(host, suffix))) {
    if (storefrontRule.names.has(key)) return true;
    if (storefrontRule.prefixes.some((prefix) => key.startsWith(prefix))) return true;
  }
  return false;
}

// Returns the cleaned link and the number of removed parameters, or null when
// the link stays as it is.
function cleanLink(href) {
  let url;
  try {
    url = new URL(href);
  } catch {
    return null;
  }
  if ((url.protocol !== 'http:' && url.protocol !== 'https:') || url.search === '') return null;
  const host = url.hostname.replace(/^\.+|\.+$/g, '');
  const kept = new URLSearchParams();
  const seen = new Set();
  let removed = 0;
  for (const [name, value] of url.searchParams) {
    if (shouldRemove(name, value, host)) {
      removed += 1;
      continue;
    }
    const key = `${name.toLowerCase()}=${value}`;
    if (seen.has(key)) continue;
    seen.add(key);
    kept.append(name, value);
  }
  if (removed === 0) return null;
  url.search = kept.toString();
  return { href: url.href, removed };
}

function cleanText(linkify, text) {
  const matches = linkify.match(text);
  if (!matches) return { text, removed: 0 };
  const pieces = [];
  let copied = 0;
  let removed = 0;
  for (const match of matches) {
    const cleaned = cleanLink(match.url);
    if (!cleaned) continue;
    pieces.push(text.slice(copied, match.index), cleaned.href);
    copied = match.lastIndex;
    removed += cleaned.removed;
  }
  if (pieces.length === 0) return { text, removed: 0 };
  pieces.push(text.slice(copied));
  return { text: pieces.join(''), removed };
}

function main(argv) {
  let once = false;
  let output = null;
  let input = null;
  // linkify-it 6 turned fuzzy links off by default; the engine finds web
  // addresses without a scheme, so the peer must too.
  const options = { fuzzyLink: true };
  for (let i = 0; i < argv.length; i += 1) {
    if (argv[i] === '--once') once = true;
    else if (argv[i] === '--write' && i + 1 < argv.length) output = argv[++i];
    else if (argv[i] === '--max-length' && i + 1 < argv.length) options.maxLength = Number(argv[++i]);
    else input = argv[i];
  }
  if (!input) {
    process.stderr.write('usage: node clean-file.mjs [--once] [--write OUT] [--max-length N] FILE\n');
    return 2;
  }
  const linkify = new LinkifyIt(options);
  const bytes = statSync(input).size;
  const text = readFileSync(input, 'utf8');

  let result = cleanText(linkify, text);
  const passTimes = [];
  if (!once) {
    // Let the JIT settle on small inputs before the timed passes.
    for (const warmUpStart = process.hrtime.bigint(); Number(process.hrtime.bigint() - warmUpStart) < 0.25e9;) {
      result = cleanText(linkify, text);
    }
    const start = process.hrtime.bigint();
    for (let passStart = start; ;) {
      result = cleanText(linkify, text);
      const passEnd = process.hrtime.bigint();
      passTimes.push(Number(passEnd - passStart) / 1e9);
      passStart = passEnd;
      if (Number(passEnd - start) >= 1e9) break;
    }
  }
  if (output) writeFileSync(output, result.text);
  const passes = passTimes.length;
  passTimes.sort((a, b) => a - b);
  const perPass = passes ? passTimes[Math.floor(passes / 2)] : 0;
  process.stdout.write(`${JSON.stringify({
    bytes,
    passes,
    seconds_per_pass: perPass,
    mb_per_s: perPass > 0 ? bytes / 1e6 / perPass : 0,
    removed: result.removed,
  })}\n`);
  return 0;
}

process.exitCode = main(process.argv.slice(2));
