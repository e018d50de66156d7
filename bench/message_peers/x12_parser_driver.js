// Reads an X12 file with x12-parser's streaming tokenizer the way its README
// shows (a file read stream piped into an X12parser, every segment taken
// from its `data` events) and prints its version and how many segments it
// read.
//   node x12_parser_driver.js PREFIX FILE
// PREFIX is the folder the set-up step installed the package under.
'use strict';

const fs = require('node:fs');
const path = require('node:path');

const [prefix, file] = process.argv.slice(2);
const { version } = JSON.parse(
  fs.readFileSync(path.join(prefix, 'node_modules', 'x12-parser', 'package.json'), 'utf8'),
);
const { X12parser } = require(require.resolve('x12-parser', { paths: [prefix] }));

let segments = 0;
const parser = new X12parser();
parser.on('error', (err) => {
  console.error(err);
  process.exitCode = 1;
});
const input = fs.createReadStream(file);
input.on('error', (err) => {
  console.error(err);
  process.exitCode = 1;
});
input
  .pipe(parser)
  .on('data', () => {
    segments += 1;
  })
  .on('end', () => {
    console.log(`x12-parser ${version} segments ${segments}`);
  });
