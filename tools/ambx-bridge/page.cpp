/*
 * Serves the bridge's control page from memory: the HTML, its style sheet and its script are
 * string literals, and a lookup finds one by request path. The browser fetches the HTML first,
 * which then asks for the other two by the paths in the table at the end, so the links and the
 * table must agree. Once running, the script draws what arrives on the event stream and sends each
 * change as a JSON request. Effects and scenes are not drawn from that stream: the script fetches
 * both lists at load and redraws the scenes from the answers to its own changes.
 */
#include "tools/ambx-bridge/page.h"

namespace ambx::bridge {
namespace {

// The ids and data attributes are what the script and the style sheet hold on to, so a rename must
// be made in all three literals. Each data-index picks an entry of the state's lights: the left
// box with 1 shows lights[1], and entry 0 is not drawn. The script tag needs defer, because the
// script attaches its listeners as it starts and would find no elements before the body is parsed.
// The priority limits 2 and 254 and the name length 32 repeat the bounds in scene.cpp and scene.h.
// The literal ends at its delimiter, so quotes and parentheses need no escapes.
constexpr std::string_view html = R"html(<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>amBX lights</title>
<link rel="stylesheet" href="/page.css">
<script src="/page.js" defer></script>
</head>
<body>
<header>
  <h1>amBX lights</h1>
  <span id="link" data-connected="false">connecting</span>
</header>
<main>
  <section class="card" aria-label="What the room sees">
    <div class="room">
      <div class="light" data-index="1" data-colour="000000"><span>left</span><code>#000000</code></div>
      <div class="light" data-index="2" data-colour="000000"><span>middle</span><code>#000000</code></div>
      <div class="light" data-index="3" data-colour="000000"><span>right</span><code>#000000</code></div>
    </div>
    <p id="reader" class="hint" data-reader="unknown">Nothing written to ambxd yet.</p>
  </section>
  <section class="card">
    <h2>Senders</h2>
    <p class="hint">Lower rank wins; the shown sender is marked.</p>
    <ul id="senders"></ul>
    <p id="nobody" class="hint">Nobody is sending.</p>
  </section>
  <section class="card">
    <h2>Mood colour</h2>
    <div class="row">
      <label>Colour <input id="colour" type="color" value="#ff8000"></label>
      <label>Priority <input id="priority" type="number" min="2" max="254" value="50"></label>
    </div>
    <div class="row">
      <button id="set">Set colour</button>
      <button id="release" class="quiet">Release</button>
      <button id="off" class="danger">Lights off</button>
    </div>
    <div class="row">
      <label>Fade <input id="transition" type="number" min="0" max="3600" value="0"> s</label>
      <label>Sleep in <input id="sleep" type="number" min="1" max="1440" value="30"> min</label>
      <button id="sleep-start" class="quiet">Start sleep timer</button>
    </div>
    <p id="message" class="hint" role="status"></p>
  </section>
  <section class="card">
    <h2>Effect</h2>
    <div class="row">
      <label>Effect <select id="effect"></select></label>
      <label>Speed <input id="speed" type="number" min="0.1" max="10" step="0.1" value="1"></label>
      <label id="effect-colour-label">Colour <input id="effect-colour" type="color" value="#ff8a14"></label>
    </div>
    <p id="effect-summary" class="hint"></p>
    <div class="row">
      <button id="run">Run effect</button>
      <button id="stop" class="quiet">Stop effect</button>
    </div>
  </section>
  <section class="card">
    <h2>Scenes</h2>
    <p class="hint">A scene keeps the effect that runs, or else the mood colour.</p>
    <div class="row">
      <label>Name <input id="scene-name" type="text" maxlength="32" placeholder="evening"></label>
      <button id="keep">Keep what runs</button>
    </div>
    <ul id="scenes"></ul>
  </section>
  <section class="card">
    <h2>Colour stage</h2>
    <label class="slider">Brightness <output id="brightness-value">1</output>
      <input id="brightness" type="range" min="0" max="4" step="0.05" value="1"></label>
    <label class="slider">Saturation <output id="saturation-value">1</output>
      <input id="saturation" type="range" min="0" max="4" step="0.05" value="1"></label>
  </section>
  <section class="card">
    <h2>From another device</h2>
    <p class="hint">Changes from another machine need the token of the bridge's --http-token
      file; it is kept in this browser only.</p>
    <div class="row">
      <label>Token <input id="token" type="password" autocomplete="off"></label>
      <button id="token-keep" class="quiet">Keep</button>
    </div>
  </section>
</main>
</body>
</html>
)html";

// The hidden rule needs its !important: label sets display: flex, which would otherwise beat the
// browser's own rule for the hidden attribute, and the script hides the effect's colour label that
// way. The selectors on data-connected, data-reader and data-shown match the exact strings the
// script writes. A reader of null becomes "null", so the line turns red for "false" alone. Text,
// password and select fields first get a width of 5em and then 10em from a rule of equal weight,
// so the wider rule must stay second. From 760px on, the first card spans both columns.
constexpr std::string_view css = R"css(:root {
  color-scheme: dark;
  --bg: #15171c; --card: #1f232b; --text: #e8eaef; --dim: #9aa3b2; --accent: #5b9cff;
  font-family: system-ui, -apple-system, "Segoe UI", Roboto, sans-serif;
}
* { box-sizing: border-box; }
[hidden] { display: none !important; }
body { margin: 0; background: var(--bg); color: var(--text); }
header { display: flex; align-items: center; justify-content: space-between;
  padding: 12px 16px; max-width: 960px; margin: 0 auto; }
h1 { font-size: 1.25rem; margin: 0; }
h2 { font-size: 1rem; margin: 0 0 8px; }
#link { font-size: .8rem; color: var(--dim); }
#link[data-connected="true"] { color: #6fd08c; }
#reader[data-reader="false"] { color: #ff8a80; }
main { display: grid; gap: 12px; padding: 0 12px 16px; max-width: 960px; margin: 0 auto;
  grid-template-columns: 1fr; }
@media (min-width: 760px) { main { grid-template-columns: 1fr 1fr; } main > :first-child { grid-column: 1 / -1; } }
.card { background: var(--card); border-radius: 12px; padding: 14px; }
.room { display: grid; grid-template-columns: repeat(3, 1fr); gap: 10px; }
.light { aspect-ratio: 1.6; max-height: 22vh; border-radius: 10px; background: #000;
  display: flex; flex-direction: column; justify-content: flex-end; padding: 6px 8px;
  border: 1px solid #ffffff22; transition: background-color .15s linear; min-width: 0; }
.light span, .light code { font-size: .75rem; text-shadow: 0 0 3px #000, 0 0 2px #000; }
.light code { opacity: .8; }
.hint { color: var(--dim); font-size: .85rem; margin: 4px 0; }
ul { list-style: none; margin: 0; padding: 0; }
li { display: grid; grid-template-columns: auto 1fr auto; gap: 8px; align-items: center;
  padding: 8px; border-radius: 8px; margin: 4px 0; background: #ffffff08; }
li[data-shown="true"] { outline: 2px solid var(--accent); }
.kind { font-size: .75rem; padding: 2px 6px; border-radius: 6px; background: #ffffff1a; }
.name { overflow-wrap: anywhere; font-size: .9rem; }
.rank { color: var(--dim); font-size: .8rem; white-space: nowrap; }
.row { display: flex; flex-wrap: wrap; gap: 10px; align-items: center; margin: 8px 0; }
label { display: flex; gap: 8px; align-items: center; }
input[type=color] { width: 56px; height: 40px; border: none; background: none; padding: 0; }
input[type=number], input[type=text], input[type=password], select { width: 5em; padding: 8px; border-radius: 8px;
  border: 1px solid #ffffff33; background: #0003; color: var(--text); font-size: 1rem; }
input[type=text], input[type=password], select { width: 10em; }
button { padding: 10px 16px; border-radius: 8px; border: none; font-size: 1rem;
  background: var(--accent); color: #fff; cursor: pointer; min-height: 44px; }
button.quiet { background: #ffffff22; }
button.danger { background: #c44; }
.slider { display: grid; grid-template-columns: 1fr auto; margin: 10px 0; }
.slider input { grid-column: 1 / -1; width: 100%; min-height: 32px; }
)css";

// On a network failure get and send report it and return undefined, so loadEffects and showScenes
// test the answer before using it. A slider updates its number while dragged but sends once the
// change is committed, and showSettings leaves a focused slider alone so that an arriving state
// does not move it. The mood picker is filled once, from the first state that has a mood sender,
// and keeps the user's choice afterwards. Running an effect replaces its first colour only:
// defaults ff8a14,000000 with #00ff00 picked send 00ff00,000000. Sender and scene names go in
// through textContent, so they are never parsed as markup.
constexpr std::string_view script = R"js('use strict';
const $ = (selector) => document.querySelector(selector);
const sliders = ['brightness', 'saturation'];

function say(text) { $('#message').textContent = text; }

async function get(path) {
  try {
    return await (await fetch(path)).json();
  } catch (error) {
    say('The bridge does not answer.');
  }
}

function headers() {
  const token = localStorage.getItem('ambx-bridge-token');
  const all = { 'Content-Type': 'application/json' };
  if (token) all.Authorization = 'Bearer ' + token;
  return all;
}

async function send(method, path, body) {
  try {
    const reply = await fetch(path, {
      method, headers: headers(),
      body: body === undefined ? '{}' : JSON.stringify(body),
    });
    const answer = await reply.json();
    say(reply.ok ? '' : answer.error);
    return answer;
  } catch (error) {
    say('The bridge does not answer.');
  }
}

function showLights(lights) {
  for (const light of document.querySelectorAll('.light')) {
    const colour = lights[Number(light.dataset.index)];
    light.dataset.colour = colour;
    light.style.backgroundColor = '#' + colour;
    light.querySelector('code').textContent = '#' + colour;
  }
}

function showSenders(sources) {
  const list = $('#senders');
  list.replaceChildren(...sources.map((source) => {
    const row = document.createElement('li');
    row.dataset.kind = source.kind;
    row.dataset.shown = String(source.shown);
    const kind = document.createElement('span');
    kind.className = 'kind';
    kind.textContent = source.kind;
    const name = document.createElement('span');
    name.className = 'name';
    name.textContent = source.name;
    const rank = document.createElement('span');
    rank.className = 'rank';
    rank.textContent = (source.shown ? 'shown, ' : '') + 'rank ' + source.rank;
    row.append(kind, name, rank);
    return row;
  }));
  $('#nobody').hidden = sources.length > 0;
}

function showSettings(settings) {
  for (const key of sliders) {
    const input = $('#' + key);
    if (document.activeElement !== input) input.value = settings[key];
    $('#' + key + '-value').textContent = settings[key];
  }
}

function showReader(reader) {
  const line = $('#reader');
  line.dataset.reader = String(reader);
  line.textContent = reader === null ? 'Nothing written to ambxd yet.'
    : reader ? 'ambxd takes the frames.' : 'ambxd does not read the pipe: is it running?';
}

// Once, after the page loads: the mood colour that holds, in the picker.
let moodShown = false;
function showMood(sources) {
  const mood = sources.find((source) => source.kind === 'http' && source.name.includes('mood'));
  if (moodShown || !mood) return;
  moodShown = true;
  $('#colour').value = '#' + mood.colours[1];
  $('#priority').value = mood.rank;
}

function show(state) {
  showLights(state.lights);
  showSenders(state.sources);
  showMood(state.sources);
  showSettings(state.settings);
  showReader(state.reader);
}

function listen() {
  const events = new EventSource('/api/events');
  events.onopen = () => { $('#link').dataset.connected = 'true'; $('#link').textContent = 'live'; };
  events.onerror = () => { $('#link').dataset.connected = 'false'; $('#link').textContent = 'reconnecting'; };
  events.onmessage = (event) => show(JSON.parse(event.data));
}

let effects = [];

function chosenEffect() { return effects.find((effect) => effect.name === $('#effect').value); }

function showEffect() {
  const effect = chosenEffect();
  if (!effect) return;
  $('#effect-summary').textContent = effect.summary;
  const colours = effect.parameters.colours;
  $('#effect-colour-label').hidden = !colours;
  if (colours) $('#effect-colour').value = '#' + colours[0];
  $('#speed').disabled = effect.parameters.speed === undefined;
}

async function loadEffects() {
  const answer = await get('/api/effects');
  if (!answer) return;
  effects = answer.effects;
  $('#effect').replaceChildren(...effects.map((effect) => new Option(effect.name, effect.name)));
  showEffect();
}

function button(text, onClick, quiet) {
  const element = document.createElement('button');
  element.textContent = text;
  if (quiet) element.className = 'quiet';
  element.addEventListener('click', onClick);
  return element;
}

function showScenes(answer) {
  if (!answer || !answer.scenes) return;
  $('#scenes').replaceChildren(...answer.scenes.map((scene) => {
    const row = document.createElement('li');
    row.dataset.name = scene.name;
    const name = document.createElement('span');
    name.className = 'name';
    name.textContent = scene.name + ' (' + (scene.effect || 'mood colour') + ')';
    const actions = document.createElement('span');
    actions.className = 'row';
    actions.append(button('Recall', () => send('POST', '/api/scene', { name: scene.name })),
      button('Delete', async () => showScenes(await send('DELETE', '/api/scenes',
        { name: scene.name })), true));
    row.append(name, document.createElement('span'), actions);
    return row;
  }));
}

function fade() { return Number($('#transition').value); }

$('#set').addEventListener('click', () => send('POST', '/api/colour', {
  colours: [$('#colour').value.slice(1)], priority: Number($('#priority').value),
  transition: fade(),
}));
$('#release').addEventListener('click', () => send('DELETE', '/api/colour'));
$('#off').addEventListener('click', () => send('POST', '/api/off', { transition: fade() }));
$('#sleep-start').addEventListener('click', () => send('POST', '/api/sleep',
  { minutes: Number($('#sleep').value) }));
$('#effect').addEventListener('change', showEffect);
$('#run').addEventListener('click', () => {
  const effect = chosenEffect();
  if (!effect) return;
  const body = { name: effect.name };
  if (effect.parameters.speed !== undefined) body.speed = Number($('#speed').value);
  if (effect.parameters.colours) {
    body.colours = [$('#effect-colour').value.slice(1), ...effect.parameters.colours.slice(1)];
  }
  send('POST', '/api/effect', body);
});
$('#stop').addEventListener('click', () => send('DELETE', '/api/effect'));
$('#keep').addEventListener('click', async () => showScenes(await send('POST', '/api/scenes',
  { name: $('#scene-name').value })));
for (const key of sliders) {
  $('#' + key).addEventListener('input', (event) => {
    $('#' + key + '-value').textContent = event.target.value;
  });
  $('#' + key).addEventListener('change', (event) => {
    send('POST', '/api/settings', { [key]: Number(event.target.value) });
  });
}
$('#token').value = localStorage.getItem('ambx-bridge-token') || '';
$('#token-keep').addEventListener('click', () => {
  localStorage.setItem('ambx-bridge-token', $('#token').value);
  say($('#token').value ? 'The token goes with every change from now on.' : 'No token.');
});
loadEffects();
get('/api/scenes').then(showScenes);
listen();
)js";

// One row for each path the page can ask for; a new file needs a row here as well as a link in the
// HTML, spelled the same. The views point into string literals, which last as long as the program,
// so nothing is copied and no row can dangle. A view made from a literal ends before its
// terminating zero, so the body's size is the number of bytes to send; a zero byte inside a
// literal would cut the body short there. The page itself is found under "/" and has no second
// name such as "/index.html".
const PageFile files[] = {
    {"/", "text/html; charset=utf-8", html},
    {"/page.css", "text/css; charset=utf-8", css},
    {"/page.js", "text/javascript; charset=utf-8", script},
};

} // namespace

// Matches the whole path, byte for byte and with case: "/page.css" is found, while "/Page.css",
// "/page.css/" and "/page.css?v=2" are not, so a query must be cut off before the call. The result
// points into the constant table; the caller does not own it, must not free it, and may keep it
// for as long as the program runs.
const PageFile *find_page_file(std::string_view path)
{
    // The loop variable has to be a reference, since its address is returned: with a copy, the
    // pointer would dangle as soon as the function ends. The comparison goes by length and bytes,
    // so the path may be a slice of a larger buffer without a terminating zero.
    for (const PageFile &file : files)
        if (file.path == path) return &file;
    // An empty path ends here too, because the page's own row is "/" and not the empty string.
    return nullptr;
}

} // namespace ambx::bridge
