// Reads an X12 file with node-x12 the way its README shows (the whole text
// given to a strict X12Parser's parse, which builds the interchange's
// object model) and prints its version and how many segments the
// interchange holds, envelopes included.
//   node node_x12_driver.js PREFIX FILE
// PREFIX is the folder the set-up step installed the package under.
'use strict';

const fs = require('node:fs');
const path = require('node:path');

const [prefix, file] = process.argv.slice(2);
const { version } = JSON.parse(
  fs.readFileSync(path.join(prefix, 'node_modules', 'node-x12', 'package.json'), 'utf8'),
);
const { X12Parser } = require(require.resolve('node-x12', { paths: [prefix] }));

const parser = new X12Parser(true);
const parsed = parser.parse(fs.readFileSync(file, 'utf8'));
const interchanges = parsed.interchanges || [parsed];
let segments = 0;
for (const interchange of interchanges) {
  segments += 2;
  for (const group of interchange.functionalGroups) {
    segments += 2;
    for (const transaction of group.transactions) segments += 2 + transaction.segments.length;
  }
}
console.log(`node-x12 ${version} segments ${segments}`);
